#include "devices/printer_file.h"

#include "files/files.h"

namespace tavo {

void AppendToPrinterFile(const std::string& text, PrintOutcome& outcome) {
    outcome = PrintLost;
    FileHandle file = kNoFile;
    bool created = false;
    FileFacts link;
    std::int16_t error = 0;
    OpenAppend(kPrinterFile, file, created, link, error);
    if (file == kNoFile) return;
    FileFacts facts;
    bool known = false;
    HandleFacts(file, facts, known);
    bool may = true;
    if (link.Link) LinkMayBeFollowed(file, link, may);
    // A FIFO, a device or a read-only file is left as it is.
    const bool plain = known && facts.Regular && facts.WriteBit;
    bool saved = plain && may;
    if (saved) WriteWhole(file, text, saved);
    if (saved) FlushFile(file, saved);
    // A part of the page would read as a whole report: cut the file back.
    if (!saved && plain && may) {
        bool cut = false;
        CutFile(file, facts.Size, cut);
    }
    bool closed = false;
    CloseFile(file, closed);
    if (!closed) saved = false;
    if (!saved && created) {
        // Only the file made here, should another have taken the name since.
        FileHandle again = kNoFile;
        OpenRead(kPrinterFile, again, error);
        FileFacts named;
        bool same = false;
        if (again != kNoFile) HandleFacts(again, named, same);
        same = same && SameFile(named, facts);
        bool ignored = false;
        CloseFile(again, ignored);
        if (same) RemoveName(kPrinterFile, error);
    }
    if (saved) outcome = PrintSavedToFile;
}

}  // namespace tavo
