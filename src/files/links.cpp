#include "files/files.h"

namespace tavo {

void LinkMayBeFollowed(FileHandle opened, const FileFacts& link, bool& may) {
    // The program's user's own link goes where that user sent it; another
    // user's link may point at anything of anyone's, the program's user's
    // files included, so it is followed only to a file of that user's own.
    FileFacts facts;
    bool ok = false;
    HandleFacts(opened, facts, ok);
    std::uint32_t user = 0;
    ProcessUser(user);
    may = ok && (link.Owner == user || facts.Owner == link.Owner);
}

}  // namespace tavo
