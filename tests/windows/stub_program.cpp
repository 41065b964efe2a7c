// Stands in for TAVO.EXE: notes how it was started in STARTED.TXT and ends
// with the status written in STATUS.TXT (42 without one).
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main() {
    if (FILE* f = std::fopen("STARTED.TXT", "w")) {
        std::fprintf(f, "%ls\n", GetCommandLineW());
        std::fclose(f);
    }
    int status = 42;
    if (FILE* f = std::fopen("STATUS.TXT", "r")) {
        if (std::fscanf(f, "%d", &status) != 1) status = 42;
        std::fclose(f);
    }
    return status;
}
