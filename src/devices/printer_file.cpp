#include "devices/printer_file.h"

#include "files/files.h"

namespace tavo {

PrintOutcome AppendToPrinterFile(const std::string& text) {
    // Every step in the directory the name was found in, held open; a link
    // is followed by the one rule and never made a file at its end.
    const LinkWalk walk = WalkToEnd(kPrinterFile);
    if (walk.Error != 0) return PrintLost;
    AppendOpening opening = OpenAppendIn(walk.Dir, walk.Name, walk.Links.empty());
    OwnedFile& file = opening.File;
    if (!file.IsOpen()) return PrintLost;
    const FileFacts facts = HandleFacts(file.Get()).value_or(FileFacts{});
    const bool may = LinkMayBeFollowed(walk, file.Get());
    // A FIFO, a device or a read-only file is left as it is.
    const bool plain = facts.Regular && facts.WriteBit;
    bool saved = plain && may && WriteWhole(file.Get(), text) && FlushFile(file.Get());
    // A part of the page would read as a whole report: cut the file back.
    if (!saved && plain && may) static_cast<void>(CutFile(file.Get(), facts.Size));
    if (!file.Close()) saved = false;
    // Only the file made here, should another have taken the name since.
    if (!saved && opening.Created && SameFile(NameFactsIn(walk.Dir, walk.Name).Facts, facts))
        static_cast<void>(RemoveNameIn(walk.Dir, walk.Name));
    return saved ? PrintSavedToFile : PrintLost;
}

}  // namespace tavo
