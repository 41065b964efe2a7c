// The file seam: the few operating-system calls that the settings store, the
// probes and the device's whole writes make. Every rule (what counts as
// read-only, the largest settings file, links, the order of a save) lives in
// the code above; each system supplies these plain operations in its own
// file (files_posix.cpp here), selected by the build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavo {

// Error codes of the file operations, the same numbers as the PC's.
constexpr std::int16_t ErrFileNotFound = 2;
constexpr std::int16_t ErrPathNotFound = 3;  // a directory on the path is missing
constexpr std::int16_t ErrAccessDenied = 5;  // every other refusal
constexpr std::int16_t ErrFileExists = 80;   // an exclusive create met a name already taken

// An open file: a descriptor, or the system's handle as a number.
using FileHandle = std::intptr_t;
constexpr FileHandle kNoFile = -1;

struct FileFacts {
    bool Exists = false;
    bool Regular = false;
    bool Directory = false;
    bool Link = false;      // a symbolic link (only NameFacts sees one)
    bool WriteBit = false;  // any write permission bit: a file without one is read-only
    std::uint64_t Size = 0;
    std::uint32_t Mode = 0;  // permission bits as the system keeps them
    std::uint32_t Owner = 0;
    std::uint32_t Group = 0;
};

// Facts of the name itself, a link not followed. error is 0 when the name
// was found, else 2, 3 or 5 (facts.Exists stays false).
void NameFacts(const std::string& path, FileFacts& facts, std::int16_t& error);
// Facts of an open file.
void HandleFacts(FileHandle file, FileFacts& facts, bool& ok);

// Opens for reading, following links, without blocking on a FIFO or a device
// and without taking a terminal. file is kNoFile on failure, with error set.
void OpenRead(const std::string& path, FileHandle& file, std::int16_t& error);
// Creates path as a new file for writing with the given permission bits;
// never opens anything already there (a link included): ErrFileExists.
void CreateExclusive(const std::string& path, std::uint32_t mode, FileHandle& file, std::int16_t& error);
// Reads at most size bytes into data; got is 0 at the end of the file.
void ReadSome(FileHandle file, char* data, std::size_t size, std::size_t& got, bool& ok);
// Writes all of the bytes, going on after short writes and interruptions;
// ok is false when the file refused the rest.
void WriteWhole(FileHandle file, const char* data, std::size_t size, bool& ok);
void WriteWhole(FileHandle file, const std::string& bytes, bool& ok);
// Forces what was written onto the disk.
void FlushFile(FileHandle file, bool& ok);
// Closes and forgets the file; ok is false when the close reported an error.
void CloseFile(FileHandle& file, bool& ok);

// Gives a file the permission bits of like and, where the process may set
// them, its owner and group; ok is false only when the bits could not be set.
void SetModeAndOwner(FileHandle file, const FileFacts& like, bool& ok);
// Replaces to with from in one step.
void RenameOver(const std::string& from, const std::string& to, bool& ok);
// Removes the name itself (a link, not what it points to); error 0, 2, 3 or 5.
void RemoveName(const std::string& path, std::int16_t& error);
// Forces a directory's entries onto the disk, where the system allows it.
void FlushDirectory(const std::string& dir);

// The file a chain of links ends at; ok is false when the chain is broken.
void FinalTarget(const std::string& path, std::string& target, bool& ok);
// The directory that holds path ("." for a bare name).
void DirectoryOf(const std::string& path, std::string& dir);
// A number that tells this process from others running at the same time.
void ProcessTag(std::uint32_t& tag);

}  // namespace tavo
