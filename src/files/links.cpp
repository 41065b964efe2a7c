#include "files/files.h"

namespace tavo {

void LinkMayBeFollowed(FileHandle opened, const FileFacts& link, bool& may) {
    // A link of the user's own leads where the user chose; another user's
    // link only to that user's own files, so it can never make this program
    // write what its owner could not (root's files through a user's link).
    FileFacts facts;
    bool ok = false;
    HandleFacts(opened, facts, ok);
    std::uint32_t user = 0;
    ProcessUser(user);
    may = ok && (link.Owner == user || facts.Owner == link.Owner);
}

}  // namespace tavo
