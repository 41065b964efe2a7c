#include "settings/in_place.h"

#include <optional>

namespace tavo {

namespace {
constexpr std::size_t kPiece = std::size_t{64} << 10;

// The copy of a file kept while it is written in place: its name and a
// number drawn from which file it is, so a run finds it from the file alone.
std::string CopyName(const std::string& base, const FileFacts& file) {
    std::uint64_t id = (file.Device * 0x9e3779b97f4a7c15ull) ^ (file.Inode + 0x632be59bd9b4e019ull);
    id ^= id >> 29;
    id *= 0xbf58476d1ce4e5b9ull;
    id ^= id >> 32;
    std::string hex(8, '0');
    for (int k = 7; k >= 0; --k, id >>= 4) hex[static_cast<std::size_t>(k)] = "0123456789abcdef"[id & 15];
    return base + ".kept-" + hex;
}

// The file's full name, as the copy's first line records it.
std::optional<std::string> FullName(const LinkWalk& target) {
    const std::optional<std::string> dir = FinalTarget(target.Dir.Path);
    if (!dir) return std::nullopt;
    return (*dir == "/" ? *dir : *dir + "/") + target.Name;
}

// The copy's first line says which file it holds and how much of it:
// "size device inode full-name".
std::string CopyHeader(const FileFacts& old, const std::string& full) {
    return std::to_string(old.Size) + ' ' + std::to_string(old.Device) + ' ' + std::to_string(old.Inode) + ' ' + full +
           '\n';
}

void Forget(const std::string& name) { static_cast<void>(RemoveName(name)); }

// Copies count bytes of from, from offset on, to the position of to.
[[nodiscard]] bool CopyBytes(FileHandle from, std::uint64_t offset, std::uint64_t count, FileHandle to,
                             std::uint64_t at) {
    std::string piece(static_cast<std::size_t>(count < kPiece ? count : kPiece), '\0');
    std::uint64_t done = 0;
    while (done < count) {
        const std::uint64_t left = count - done;
        const ReadPiece read = ReadAt(from, offset + done, piece.data(),
                                      static_cast<std::size_t>(left < piece.size() ? left : piece.size()));
        if (!read.Ok || read.Got == 0 || !WriteWholeAt(to, at + done, piece.data(), read.Got)) return false;
        done += read.Got;
    }
    return true;
}

// A copy of the file's old bytes, whole and on the disk, held as in use
// while this save runs. name is empty where no place took one.
struct KeptCopy {
    OwnedFile File;
    std::string Name;
};

// The copy lies in the user's own directory, where no one else may read it
// whatever the permissions of the file's directory.
[[nodiscard]] KeptCopy KeepCopy(FileHandle in, const FileFacts& old, const LinkWalk& target) {
    KeptCopy copy;
    const std::optional<std::string> full = FullName(target);
    if (!full) return copy;
    const std::string header = CopyHeader(old, *full);
    for (const std::string& place : PrivateDirectories(true)) {
        const std::string name = place + "/" + CopyName(target.Name, old);
        // Readable only by this user, whatever the directory lets others do.
        copy.File = CreateExclusive(name, 0600).File;
        if (!copy.File.IsOpen()) continue;
        const FileHandle file = copy.File.Get();
        MarkInUse(file);
        if (WriteWholeAt(file, 0, header.data(), header.size()) && CopyBytes(in, 0, old.Size, file, header.size()) &&
            FlushFile(file)) {
            copy.Name = name;
            FlushDirectory(DirectoryOf(name));
            return copy;
        }
        copy.File = OwnedFile();
        Forget(name);
    }
    return copy;
}

struct CopyLine {
    std::uint64_t Size = 0;
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::string Full;
    std::size_t Length = 0;  // of the line with its end
};

[[nodiscard]] std::optional<CopyLine> ReadCopyLine(FileHandle copy) {
    std::string head(4096 + 64, '\0');
    const ReadPiece read = ReadAt(copy, 0, head.data(), head.size());
    if (!read.Ok) return std::nullopt;
    head.resize(read.Got);
    const std::size_t end = head.find('\n');
    if (end == std::string::npos) return std::nullopt;
    CopyLine line;
    line.Length = end + 1;
    std::size_t at = 0;
    for (std::uint64_t* field : {&line.Size, &line.Device, &line.Inode}) {
        const std::size_t blank = head.find(' ', at);
        if (blank == std::string::npos || blank > end || blank == at) return std::nullopt;
        for (std::size_t i = at; i < blank; ++i) {
            if (head[i] < '0' || head[i] > '9') return std::nullopt;
            *field = *field * 10 + static_cast<std::uint64_t>(head[i] - '0');
        }
        at = blank + 1;
    }
    line.Full = head.substr(at, end - at);
    return line;
}

// Writes the copy's bytes back over the file and cuts it to their length.
[[nodiscard]] bool PutBack(FileHandle copy, const CopyLine& line, FileHandle out) {
    return CopyBytes(copy, line.Length, line.Size, out, 0) && CutFile(out, line.Size) && FlushFile(out);
}

// Where the disk cannot say whether it has room, the file grows first, by
// bytes after its old end that no line the loader reads can reach.
[[nodiscard]] bool GrowFirst(FileHandle out, const FileFacts& old, std::uint64_t size) {
    const std::string zeros(kPiece, '\0');
    for (std::uint64_t at = old.Size; at < size;) {
        const std::uint64_t left = size - at;
        const std::size_t n = left < kPiece ? static_cast<std::size_t>(left) : kPiece;
        if (!WriteWholeAt(out, at, zeros.data(), n)) return false;
        at += n;
    }
    return FlushFile(out);
}
}  // namespace

InPlaceOutcome WriteOver(FileHandle out, FileHandle in, const FileFacts& old, const LinkWalk& target,
                         const NewBytes& bytes) {
    InPlaceOutcome outcome;
    // Room first: a full disk refuses before a byte of the file changes.
    if (bytes.Size > old.Size) {
        const Room room = ReserveRoom(out, bytes.Size);
        if (room == Room::NoRoom) {
            outcome.Reason = LastFailureWords();
            return outcome;
        }
        if (room == Room::CannotTell && !GrowFirst(out, old, bytes.Size)) {
            outcome.Reason = LastFailureWords();
            static_cast<void>(CutFile(out, old.Size));
            return outcome;
        }
    }
    if (bytes.Size <= WholeWriteLimit()) {
        // One write at the start, whole or not at all; old bytes past the
        // new end lie after the last line, where the loader never reads.
        const std::string whole = bytes.Gather();
        const bool ok = WriteWholeAt(out, 0, whole.data(), whole.size()) &&
                        (old.Size <= bytes.Size || CutFile(out, bytes.Size)) && FlushFile(out);
        if (!ok) outcome.Reason = LastFailureWords();
        outcome.Written = ok;
        return outcome;
    }
    // A write that a kill can cut: the old bytes are kept until it is done.
    KeptCopy copy = KeepCopy(in, old, target);
    if (!copy.File.IsOpen()) {
        outcome.Reason = "no copy of it could be kept while it was written";
        if (bytes.Size > old.Size) static_cast<void>(CutFile(out, old.Size));
        return outcome;
    }
    const bool ok = bytes.Write(out) && (old.Size <= bytes.Size || CutFile(out, bytes.Size)) && FlushFile(out);
    if (!ok) {
        outcome.Reason = LastFailureWords();
        // Put back at once, so the file is as it was; a copy that cannot be
        // written back stays for the next run.
        bool restored = false;
        {
            const FileOpening back = OpenRead(copy.Name);
            const std::optional<CopyLine> line = back.File.IsOpen() ? ReadCopyLine(back.File.Get()) : std::nullopt;
            restored = line && PutBack(back.File.Get(), *line, out);
        }
        if (restored) Forget(copy.Name);
        return outcome;
    }
    Forget(copy.Name);
    outcome.Written = true;
    return outcome;
}

RestoreOutcome RestoreCutSave(const LinkWalk& target) {
    if (target.Error != 0) return RestoreOutcome::Nothing;
    const std::optional<std::string> full = FullName(target);
    if (!full) return RestoreOutcome::Nothing;
    const FileFacts file = NameFactsIn(target.Dir, target.Name).Facts;
    if (!file.Regular) return RestoreOutcome::Nothing;
    const std::uint32_t user = ProcessUser();
    for (const std::string& place : PrivateDirectories(false)) {
        const std::string name = place + "/" + CopyName(target.Name, file);
        const FileOpening opening = OpenRead(name);
        if (!opening.File.IsOpen()) continue;
        const FileHandle copy = opening.File.Get();
        const std::optional<FileFacts> facts = HandleFacts(copy);
        // Only this user's own private copy, and only one no save holds:
        // a save under way removes its copy when it is done.
        if (!facts || !facts->Regular || facts->Owner != user || facts->Links != 1 || !OwnerAloneMayRead(*facts))
            continue;
        if (!TryMarkInUse(copy)) return RestoreOutcome::Busy;
        if (!SameFile(NameFacts(name).Facts, *facts)) continue;
        // A copy cut short, even before its first line, was never used: a
        // save writes the file only once its copy is whole.
        const std::optional<CopyLine> line = ReadCopyLine(copy);
        if (line && (line->Full != *full || line->Device != file.Device || line->Inode != file.Inode)) continue;
        if (!line || facts->Size != line->Length + line->Size) {
            Forget(name);
            continue;
        }
        FileOpening out = OpenWriteIn(target.Dir, target.Name);
        std::optional<FileFacts> now;
        if (out.File.IsOpen()) now = HandleFacts(out.File.Get());
        const bool same = now && SameFile(*now, file);
        const bool restored = same && PutBack(copy, *line, out.File.Get());
        const bool closed = out.File.Close();
        if (restored && closed) Forget(name);
        return restored && closed ? RestoreOutcome::Restored : RestoreOutcome::Failed;
    }
    return RestoreOutcome::Nothing;
}

RestoreOutcome RestoreCutSave(const std::string& path) { return RestoreCutSave(WalkToEnd(path)); }

}  // namespace tavo
