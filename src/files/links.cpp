#include "files/files.h"

namespace tavo {

void LinkMayBeFollowed(FileHandle opened, const FileFacts& link, bool& may) {
    // Another user's link may point at anything of anyone's: a write through
    // it is a write that user could not make.
    FileFacts facts;
    bool ok = false;
    HandleFacts(opened, facts, ok);
    std::uint32_t user = 0;
    ProcessUser(user);
    may = ok && (facts.Owner == user || facts.Owner == link.Owner);
}

}  // namespace tavo
