#include "files/files.h"

namespace tavo {

namespace {
// A link of the user's own leads where the user chose; another user's link
// only to that user's own files, so it can never make this program write
// what its owner could not (root's files through a user's link).
bool MayFollow(const FileFacts& link, const FileFacts& reached, std::uint32_t user) {
    return link.Owner == user || reached.Owner == link.Owner;
}
}  // namespace

bool LinkMayBeFollowed(const LinkWalk& walk, FileHandle opened) {
    if (walk.Links.empty()) return true;
    // The file was opened in the directory the walk holds, never by a path
    // again, so the file judged is the one every later step meets; nothing
    // is made in that directory before this says yes.
    const std::optional<FileFacts> file = HandleFacts(opened);
    if (!file) return false;
    const std::uint32_t user = ProcessUser();
    for (const FileFacts& link : walk.Links)
        if (!MayFollow(link, *file, user)) return false;
    return true;
}

ReadOpening OpenToRead(const std::string& path) {
    ReadOpening result;
    LinkWalk walk = WalkToEnd(path);
    result.Error = walk.Error;
    if (result.Error != 0) return result;
    // A link to nothing is a missing file like any other.
    FileOpening opening = OpenReadIn(walk.Dir, walk.Name);
    result.File = std::move(opening.File);
    result.Error = opening.Error;
    if (result.File.IsOpen() && !LinkMayBeFollowed(walk, result.File.Get())) {
        result.File = OwnedFile();
        result.Error = ErrAccessDenied;
        result.LinkRefused = true;
    }
    return result;
}

}  // namespace tavo
