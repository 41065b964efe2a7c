// Stands in for dosbox.exe: writes the arguments it was given, as the C
// runtime parses them, one a line in UTF-8 to DOSBOX-ARGS.TXT in its current
// directory, and ends with status 5.
#include <windows.h>

#include <cstdio>

int main() {
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (FILE* f = std::fopen("DOSBOX-ARGS.TXT", "wb")) {
        for (int i = 1; args != nullptr && i < count; ++i) {
            char line[4096];
            const int n = WideCharToMultiByte(CP_UTF8, 0, args[i], -1, line, sizeof line, nullptr, nullptr);
            std::fprintf(f, "%s\n", n > 0 ? line : "?");
        }
        std::fclose(f);
    }
    return 5;
}
