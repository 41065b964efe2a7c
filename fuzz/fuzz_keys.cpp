// A storm of keys on the whole program, in-process: the main menu and every
// screen behind it on a scripted device that ends the run when its keys are
// used up. Broken if the program crashes, spins, lets the cursor leave the
// screen, leaves a settings file that is not whole, or ends otherwise than by
// handing over to TAVO.EXE.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "scripted.h"
#include "settings/settings.h"
#include "shell/shell.h"

using namespace tavo;
using namespace tavo::fuzz;

namespace {

// The extended keys the screens act on, picked often, and the ones a
// terminal sends that they refuse (Shift-Tab, Alt-Q, Alt-R, Alt-L, Alt-A,
// Alt-F1, F11); other scan codes come through the raw form below.
const std::uint8_t kScans[] = {
    ScanF1,       ScanF10,       ScanF2,      ScanF3,   ScanF4,    ScanF5,  ScanF6,   ScanF7,   ScanF8,  ScanF9,
    ScanHome,     ScanUp,        ScanPgUp,    ScanLeft, ScanRight, ScanEnd, ScanDown, ScanPgDn, ScanIns, ScanDel,
    ScanCtrlLeft, ScanCtrlRight, ScanCtrlEnd, 15,       16,        19,      38,       30,       104,     133};
constexpr std::size_t kScanCount = sizeof kScans;
const char kLetters[] = "CDELNPQRYNGHFABIcdelnpqryghfabi0123456789.";
constexpr std::size_t kLetterCount = sizeof kLetters - 1;

// One key from one or two bytes:
//   1..127   that ordinary key (Ctrl keys, Esc, Enter, letters ...)
//   0 s      the extended key with scan code s
//   128..191 one of the extended keys above
//   192..223 then b: the ordinary key b | 128 (CP437 high characters)
//   224..255 a menu letter, Y/N or a digit
void DecodeKeys(const std::uint8_t* data, std::size_t size, std::vector<KeyPress>& keys) {
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t b = data[i];
        if (b >= 1 && b <= 127) {
            keys.push_back(KeyPress{b, 0});
        } else if (b == 0) {
            if (++i < size) keys.push_back(KeyPress{0, data[i]});
        } else if (b < 192) {
            keys.push_back(KeyPress{0, kScans[(b - 128) % kScanCount]});
        } else if (b < 224) {
            if (++i < size) keys.push_back(KeyPress{static_cast<std::uint8_t>(data[i] | 0x80), 0});
        } else {
            keys.push_back(KeyPress{static_cast<std::uint8_t>(kLetters[(b - 224) % kLetterCount]), 0});
        }
    }
}

struct Storm {
    scripted::Script script;
    struct stat seen {};
};

void CheckCursor(const Console& con) {
    // Row 26 is where the cursor stands after the last cell was written;
    // writes there are clipped.
    Check(con.Row >= 1 && con.Row <= kRows + 1 && con.Col >= 1 && con.Col <= kCols, "the cursor left the screen");
    if (con.Shape.visible) Check(con.Row <= kRows, "a visible cursor below the last row");
    Check(con.Foreground >= 0 && con.Foreground <= 31 && con.Background >= 0 && con.Background <= 7 &&
              con.Border >= 0 && con.Border <= 15,
          "a colour out of range");
}

// Between keys every save has finished: the file is whole or absent, and
// no temporary file is left beside it. The file is read again only when a
// save has replaced it.
void CheckFiles(Storm& storm) {
    struct stat st {};
    bool left = true;
    TemporaryLeft(left);
    Check(!left, "a save left its temporary file");
    if (::lstat(kSettingsFile.c_str(), &st) != 0) {
        storm.seen = {};
        return;
    }
    if (st.st_ino == storm.seen.st_ino && st.st_size == storm.seen.st_size &&
        st.st_mtim.tv_sec == storm.seen.st_mtim.tv_sec && st.st_mtim.tv_nsec == storm.seen.st_mtim.tv_nsec)
        return;
    storm.seen = st;
    std::string bytes;
    bool there = false;
    ReadWhole(kSettingsFile.c_str(), bytes, there);
    if (there) CheckSettingsFile(bytes);
}

void Attach(Console& con, Storm& storm) {
    Storm* s = &storm;
    scripted::Hooks& hooks = storm.script.hooks;
    // Frames of every key would cost the storm most of its speed.
    storm.script.recordFrames = false;
    hooks.beforeKey = [s](const Console& c) {
        CheckCursor(c);
        CheckFiles(*s);
    };
    hooks.present = [](const Console& c) { CheckCursor(c); };
    hooks.tone = [](int frequency, int ticks) {
        Check(frequency >= 0 && ticks >= 0, "a tone of negative frequency or length");
    };
    hooks.spinning = []() { Fail("polled for keys without waiting"); };
    hooks.runProgram = [](const std::string& file) {
        Check(file == "TAVO.EXE", "started a program other than TAVO.EXE");
        // The exit path saved just before: in a writable directory the
        // file is there and whole.
        std::string bytes;
        bool there = false;
        ReadWhole(kSettingsFile.c_str(), bytes, there);
        Check(there, "handed over without a settings file");
        CheckSettingsFile(bytes);
    };
    scripted::Attach(con, storm.script);
}

// The starting files, chosen by the first byte: no settings file, the
// defaults, long values full of control and high bytes, or another
// version's file; the data files the erase screen deletes; how the printer
// answers.
void PrepareFiles(std::uint8_t how, Storm& storm) {
    SettingsTable table;
    ApplyDefaults(table);
    std::string bytes;
    switch (how & 3) {
        case 0: break;
        case 1:
            FormatSettings(table, kVersionTag, bytes);
            WriteWhole(kSettingsFile.c_str(), bytes);
            break;
        case 2:
            for (int n = 1; n <= kSlots; ++n) {
                std::string v;
                for (int i = 0; i < 300; ++i) v += static_cast<char>((n * 37 + i * 11) % 256);
                for (auto& c : v)
                    if (c == '\r' || c == '\n') c = '\x1b';
                table[n] = v;
            }
            FormatSettings(table, kVersionTag, bytes);
            WriteWhole(kSettingsFile.c_str(), bytes);
            break;
        default: WriteWhole(kSettingsFile.c_str(), "TAVO ORIGINAL 5.7\r\n"); break;
    }
    if (how & 4) WriteWhole("CUSTOMER.RAN", "customers");
    if (how & 8) WriteWhole("INVOICE.RAN", "invoices");
    storm.script.printOutcome = static_cast<PrintOutcome>((how >> 4) % 3);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    SetUpWorkDir(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    EnterWorkDir();
    Storm storm;
    PrepareFiles(data[0], storm);
    std::vector<KeyPress> keys;
    DecodeKeys(data + 1, size - 1, keys);
    storm.script.keys.assign(keys.begin(), keys.end());

    App app;
    Attach(app.Con, storm);
    try {
        MainMenu(app);
        Fail("the main menu returned without handing over");
    } catch (const scripted::ScriptEnded&) {
    } catch (const scripted::HandedOver&) {
    }
    LeaveWorkDir();
    return 0;
}
