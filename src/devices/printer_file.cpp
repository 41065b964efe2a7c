#include "devices/printer_file.h"

#include "files/files.h"

namespace tavo {

void AppendToPrinterFile(const std::string& text, PrintOutcome& outcome) {
    outcome = PrintLost;
    // Every step in the directory the name was found in, held open; a link
    // is followed by the one rule and never made a file at its end.
    const LinkWalk walk = WalkToEnd(kPrinterFile);
    if (walk.Error != 0) return;
    OwnedFile file;
    bool created = false;
    std::int16_t error = 0;
    OpenAppendIn(walk.Dir, walk.Name, walk.Links.empty(), file, created, error);
    if (!file.IsOpen()) return;
    FileFacts facts;
    bool known = false;
    HandleFacts(file.Get(), facts, known);
    const bool may = LinkMayBeFollowed(walk, file.Get());
    // A FIFO, a device or a read-only file is left as it is.
    const bool plain = known && facts.Regular && facts.WriteBit;
    bool saved = plain && may;
    if (saved) WriteWhole(file.Get(), text, saved);
    if (saved) FlushFile(file.Get(), saved);
    // A part of the page would read as a whole report: cut the file back.
    if (!saved && plain && may) {
        bool cut = false;
        CutFile(file.Get(), facts.Size, cut);
    }
    if (!file.Close()) saved = false;
    if (!saved && created) {
        // Only the file made here, should another have taken the name since.
        FileFacts named;
        NameFactsIn(walk.Dir, walk.Name, named, error);
        if (SameFile(named, facts)) RemoveNameIn(walk.Dir, walk.Name, error);
    }
    if (saved) outcome = PrintSavedToFile;
}

}  // namespace tavo
