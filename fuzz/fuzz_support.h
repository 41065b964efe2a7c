// What both fuzzers share: a private working directory, the check that
// stops the run on a broken invariant, and the test of a written file.
#pragma once

#include <string>

namespace tavo::fuzz {

// Reports the broken invariant and aborts, so libFuzzer keeps the input.
[[noreturn]] void Fail(const char* what);
inline void Check(bool ok, const char* what) {
    if (!ok) Fail(what);
}

// Makes a fresh directory (on tmpfs where there is one, so the saves'
// fsync costs nothing), removed when the process ends. libFuzzer's own
// paths stay relative to where it was started: unless the command line
// names one, crash files go to that directory.
void SetUpWorkDir(int* argc, char*** argv);
// Enters the working directory with no file in it, for one input.
void EnterWorkDir();
// Goes back to where libFuzzer expects to be.
void LeaveWorkDir();

void ReadWhole(const char* name, std::string& bytes, bool& there);
void WriteWhole(const char* name, const std::string& bytes);
// left is true when a save's temporary file (a name with ".new-") is in
// the current directory.
void TemporaryLeft(bool& left);

// A settings file as every save must leave it: 34 lines, each ended by
// CR LF, no other CR or LF, the first line the version tag.
void CheckSettingsFile(const std::string& bytes);

}  // namespace tavo::fuzz
