#include "shell/command_line.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/cp437.h"
#include "console/field.h"
#include "files/probes.h"
#include "printing/printing.h"
#include "settings/names.h"
#include "settings/settings.h"
#include "settings/slots.h"
#include "settings/text.h"
#include "shell/shell.h"

#ifndef TAVO_VERSION
#define TAVO_VERSION "unknown"
#endif

namespace tavo {

namespace {

const char* const kProgram = "tavo-config";
// Sets the three heading characters together, as their screen does.
const std::string kHeadingStyle = "HeadingStyle";

const char* const kUsage =
    "Usage: tavo-config [-C DIR] [OPTION]\n"
    "Edits TAVO.CNF, the settings of the TAVO invoicing program: full-screen\n"
    "without an OPTION (leaving starts TAVO.EXE), or from scripts with one.\n"
    "\n"
    "  -C DIR, --directory=DIR  work in DIR instead of the current directory\n"
    "  --list                   print every setting as Name=value, in file order\n"
    "  --get NAME               print the value of the setting NAME\n"
    "  --set NAME=VALUE         store VALUE as if typed into the setting's screen;\n"
    "                           repeatable, and saved all together or not at all;\n"
    "                           HeadingStyle=A to F sets the heading characters\n"
    "  --reset                  delete TAVO.CNF, so that the defaults apply\n"
    "  --report                 print the settings report on standard output\n"
    "  --check                  list the problems of TAVO.CNF on standard error\n"
    "  --help                   print this help\n"
    "  --version                print the version of the program and of TAVO.CNF\n"
    "\n"
    "Setting names match in any case; --get with an unknown name lists them.\n"
    "Exit status: 0 done; 1 a value refused, a problem found, or a file that\n"
    "cannot be read or written; 2 arguments not understood (nothing touched).\n";

enum Mode { NoMode, ListMode, GetMode, SetMode, ResetMode, ReportMode, CheckMode };

struct Assignment {
    std::string name;   // as given
    std::string value;  // UTF-8, as given
    int slot = 0;       // 0 for the heading style
};

struct Request {
    bool help = false;
    bool version = false;
    bool directoryGiven = false;
    std::string directory;
    Mode mode = NoMode;
    int getSlot = 0;  // 0 for the heading style
    std::vector<Assignment> sets;
};

void Quoted(const std::string& cp437, std::string& shown) {
    std::string utf8;
    Cp437TextToUtf8(cp437, utf8);
    shown = "\"" + utf8 + "\"";
}

// A given UTF-8 value as a message may show it: control characters as their
// glyphs, so that none reaches the terminal raw.
void ShownGiven(const std::string& utf8, std::string& shown) {
    shown.clear();
    for (std::size_t at = 0; at < utf8.size();) {
        char32_t code = 0;
        std::size_t used = 0;
        DecodeUtf8(utf8, at, code, used);
        // A character cut short by the end of the text is as malformed as
        // a wrong one.
        if (used == 0) {
            code = 0xFFFD;
            used = utf8.size() - at;
        }
        if (code < 32 || code == 127) Cp437ToUnicode(static_cast<std::uint8_t>(code), code);
        if (code >= 0x80 && code < 0xA0) code = 0xFFFD;
        AppendUtf8(shown, code);
        at += used;
    }
}

void UsageError(CommandResult& result, const std::string& line) {
    std::string shown;
    ShownGiven(line, shown);
    result.Err += std::string(kProgram) + ": " + shown + "\n" + kUsage;
    result.Status = CommandUsage;
}

void NameList(std::string& out) {
    out = "The settings are:";
    for (int n = 1; n <= kSlots; ++n) {
        out += (n % 6 == 1) ? "\n  " : " ";
        out += SettingName(n);
    }
    out += "\n  " + kHeadingStyle + " (the three heading characters)\n";
}

void UnknownName(CommandResult& result, const std::string& name) {
    std::string names;
    NameList(names);
    std::string shown;
    ShownGiven(name, shown);
    result.Err += std::string(kProgram) + ": no setting is called '" + shown + "'\n" + names;
    result.Status = CommandUsage;
}

// slot 0 is the heading style.
void FindName(const std::string& name, int& slot, bool& found) {
    FindSetting(name, slot, found);
    if (found) return;
    if (!SameIgnoringAsciiCase(name, kHeadingStyle)) return;
    slot = 0;
    found = true;
}

// An option's value, given as --opt=VALUE or as the next argument.
void OptionValue(const std::vector<std::string>& args, std::size_t& i, const std::string& option, std::string& value,
                 bool& ok) {
    const std::string& arg = args[i];
    ok = true;
    if (arg.size() > option.size() && arg.compare(0, option.size() + 1, option + "=") == 0) {
        value = arg.substr(option.size() + 1);
    } else if (arg == option && i + 1 < args.size()) {
        value = args[++i];
    } else {
        ok = false;
    }
}

void TakeMode(Request& request, Mode mode, const std::string& arg, CommandResult& result) {
    if (request.mode != NoMode && !(request.mode == SetMode && mode == SetMode)) {
        UsageError(result, "'" + arg +
                               "' cannot be combined with another of --list, --get, --set, --reset, "
                               "--report and --check");
        return;
    }
    request.mode = mode;
}

void Parse(const std::vector<std::string>& args, Request& request, CommandResult& result) {
    for (std::size_t i = 0; i < args.size() && result.Status == CommandDone; ++i) {
        const std::string& arg = args[i];
        bool ok = true;
        std::string value;
        if (arg == "--help") {
            request.help = true;
        } else if (arg == "--version") {
            request.version = true;
        } else if (arg == "-C" || (arg.size() > 2 && arg.compare(0, 2, "-C") == 0) || arg == "--directory" ||
                   arg.compare(0, 12, "--directory=") == 0) {
            if (arg.compare(0, 2, "-C") == 0 && arg.size() > 2) {
                value = arg.substr(2);
            } else {
                OptionValue(args, i, arg.compare(0, 2, "-C") == 0 ? "-C" : "--directory", value, ok);
            }
            if (!ok || value.empty()) {
                UsageError(result, "option '" + arg + "' needs a directory");
            } else if (request.directoryGiven) {
                UsageError(result, "only one directory may be given");
            } else {
                request.directoryGiven = true;
                request.directory = value;
            }
        } else if (arg == "--list") {
            TakeMode(request, ListMode, arg, result);
        } else if (arg == "--reset") {
            TakeMode(request, ResetMode, arg, result);
        } else if (arg == "--report") {
            TakeMode(request, ReportMode, arg, result);
        } else if (arg == "--check") {
            TakeMode(request, CheckMode, arg, result);
        } else if (arg == "--get" || arg.compare(0, 6, "--get=") == 0) {
            OptionValue(args, i, "--get", value, ok);
            if (!ok) {
                UsageError(result, "option '--get' needs a setting name");
                break;
            }
            TakeMode(request, GetMode, arg, result);
            if (result.Status != CommandDone) break;
            bool found = false;
            FindName(value, request.getSlot, found);
            if (!found) UnknownName(result, value);
        } else if (arg == "--set" || arg.compare(0, 6, "--set=") == 0) {
            OptionValue(args, i, "--set", value, ok);
            const std::size_t equals = value.find('=');
            if (!ok || equals == std::string::npos || equals == 0) {
                UsageError(result, "option '--set' needs NAME=VALUE");
                break;
            }
            TakeMode(request, SetMode, arg, result);
            if (result.Status != CommandDone) break;
            Assignment set;
            set.name = value.substr(0, equals);
            set.value = value.substr(equals + 1);
            bool found = false;
            FindName(set.name, set.slot, found);
            if (!found) {
                UnknownName(result, set.name);
                break;
            }
            if (set.slot != 0 && SlotRowOf(set.slot).Kind == HeadingSlot) {
                result.Err += std::string(kProgram) + ": " + SettingName(set.slot) +
                              " cannot be set alone: " + SlotRowOf(set.slot).Words + "\n";
                result.Status = CommandUsage;
                break;
            }
            request.sets.push_back(set);
        } else {
            UsageError(result, "argument not understood: '" + arg + "'");
        }
    }
}

// Judges a CP437 value for slot as its screen would take it typed and the
// screen completed; on success value holds what the screen stores, else
// reason says why not.
void JudgeValue(int slot, std::string& value, std::string& reason) {
    reason.clear();
    const SlotRow& row = SlotRowOf(slot);
    for (const char c : value) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 32 || byte == 127) {
            reason = "control characters cannot be typed into its field";
            return;
        }
    }
    bool accepted = false;
    switch (row.Kind) {
        case HeadingSlot: break;
        case TruthSlot: {
            std::string upper = value;
            MakeAsciiUpper(upper);
            accepted = upper == "TRUE" || upper == "FALSE";
            if (accepted) value = upper;
            break;
        }
        case TypedSlot: {
            const EntryRule& entry = row.Entry;
            bool admitted = value.size() <= static_cast<std::size_t>(entry.Width);
            for (std::size_t i = 0; i < value.size() && admitted; ++i)
                admitted = FieldAdmits(entry.Allowed, static_cast<std::uint8_t>(value[i]));
            if (admitted) entry.Store(value, accepted);
            break;
        }
    }
    if (!accepted) reason = row.Words;
}

// The table as the main menu's load gives it, without deleting anything;
// readable false when a file is there that cannot be read (reported).
void ReadTable(App& app, CommandResult& result, bool& readable) {
    std::string bytes;
    LoadOutcome outcome = LoadedFromFile;
    ReadSettingsBytes(bytes, outcome);
    readable = outcome != LoadedUnreadable;
    ApplyDefaults(app.Settings);
    if (outcome == LoadedUnreadable) {
        std::string why;
        UnreadableReason(why);
        result.Err += std::string(kProgram) + ": '" + kSettingsFile + "' cannot be read: " + why + "\n";
        result.Status = CommandFailed;
        return;
    }
    // What was read is what a save changes from.
    NoteLoaded(app.Settings);
    if (outcome == LoadedDefaults) return;
    bool matches = false;
    SettingsTable loaded;
    ParseSettings(bytes, loaded, app.VersionTag, matches);
    if (matches) {
        app.Settings = loaded;
        NoteLoaded(app.Settings);
        return;
    }
    result.Err += std::string(kProgram) + ": '" + kSettingsFile +
                  "' belongs to another version of TAVO: the default settings apply\n";
}

void List(App& app, CommandResult& result) {
    bool readable = false;
    ReadTable(app, result, readable);
    if (!readable) return;
    for (int n = 1; n <= kSlots; ++n) {
        std::string utf8;
        Cp437TextToUtf8(app.Settings[n], utf8);
        result.Out += SettingName(n) + "=" + utf8 + "\n";
    }
}

void Get(App& app, const Request& request, CommandResult& result) {
    bool readable = false;
    ReadTable(app, result, readable);
    if (!readable) return;
    if (request.getSlot == 0) {
        char letter = 0;
        bool found = false;
        FindDrawingStyle(app.Settings, letter, found);
        if (!found) {
            result.Err += std::string(kProgram) + ": the heading characters are none of the styles A to F\n";
            result.Status = CommandFailed;
            return;
        }
        result.Out += std::string(1, letter) + "\n";
        return;
    }
    std::string utf8;
    Cp437TextToUtf8(app.Settings[request.getSlot], utf8);
    result.Out += utf8 + "\n";
}

void Set(App& app, const Request& request, CommandResult& result) {
    SettingsTable changed;
    std::string refusals;
    // Every value is judged before anything is written, and all are reported.
    for (const Assignment& set : request.sets) {
        const std::string name = set.slot == 0 ? kHeadingStyle : SettingName(set.slot);
        std::string given;
        ShownGiven(set.value, given);
        const std::string refused = std::string(kProgram) + ": cannot set " + name + " to \"" + given + "\": ";
        std::string value;
        bool ok = false;
        bool malformed = false;
        char32_t missing = 0;
        Utf8TextToCp437(set.value, value, ok, malformed, missing);
        if (malformed) {
            refusals += std::string(kProgram) + ": cannot set " + name + ": the value is not valid UTF-8\n";
            continue;
        }
        if (!ok && (missing < 32 || missing == 127)) {
            refusals += refused + "control characters cannot be typed into its field\n";
            continue;
        }
        if (!ok) {
            std::string character;
            AppendUtf8(character, missing);
            std::string shown;
            ShownGiven(character, shown);
            refusals += refused + "\"" + shown + "\" is no character of code page 437\n";
            continue;
        }
        if (set.slot == 0) {
            bool found = false;
            if (value.size() == 1) {
                ApplyDrawingStyle(changed, AsciiUpper(value[0]), found);
            }
            if (!found) refusals += refused + "one of the letters A to F\n";
            continue;
        }
        std::string reason;
        JudgeValue(set.slot, value, reason);
        if (!reason.empty()) {
            refusals += refused + reason + "\n";
            continue;
        }
        changed[set.slot] = value;
    }
    if (!refusals.empty()) {
        result.Err += refusals + std::string(kProgram) + ": nothing was changed\n";
        result.Status = CommandFailed;
        return;
    }
    bool readable = false;
    ReadTable(app, result, readable);
    if (!readable) return;
    // Values judged again here would be the same: apply them in order, so
    // that a setting given twice keeps the last.
    for (const Assignment& set : request.sets) {
        if (set.slot == 0) {
            app.Settings[LineChar] = changed[LineChar];
            app.Settings[LeftFiller] = changed[LeftFiller];
            app.Settings[RightFiller] = changed[RightFiller];
        } else {
            app.Settings[set.slot] = changed[set.slot];
        }
    }
    bool saved = false;
    std::string why;
    SaveSettings(app.Settings, app.VersionTag, saved, why);
    if (!saved) {
        result.Err += std::string(kProgram) + ": settings not saved - '" + kSettingsFile + "' cannot be written" +
                      (why.empty() ? std::string() : ": " + why) + "\n";
        result.Status = CommandFailed;
    }
}

void Reset(CommandResult& result) {
    std::int16_t status = FileDeleted;
    DeleteFile(kSettingsFile, status);
    if (status != FileDeleted && status != ErrFileNotFound) {
        result.Err += std::string(kProgram) + ": settings not reset - '" + kSettingsFile + "' cannot be deleted\n";
        result.Status = CommandFailed;
    }
}

void Report(App& app, CommandResult& result) {
    bool readable = false;
    ReadTable(app, result, readable);
    if (!readable) return;
    std::vector<std::string> lines;
    SettingsReportLines(app.Settings, lines);
    for (const std::string& line : lines) {
        std::string utf8;
        Cp437TextToUtf8(line, utf8);
        result.Out += utf8 + "\n";
    }
}

void Check(App& app, CommandResult& result) {
    const std::string file = kSettingsFile;
    std::string bytes;
    LoadOutcome outcome = LoadedFromFile;
    ReadSettingsBytes(bytes, outcome);
    if (outcome == LoadedDefaults) {
        result.Out += std::string(kProgram) + ": there is no '" + file + "' here: the default settings apply\n";
        return;
    }
    std::string problems;
    if (outcome == LoadedUnreadable) {
        std::string why;
        UnreadableReason(why);
        problems += file + ": cannot be read (" + why +
                    "): the program uses the default settings and leaves the file alone\n";
    } else {
        bool matches = false;
        SettingsTable loaded;
        ParseSettings(bytes, loaded, app.VersionTag, matches);
        if (!matches) {
            if (bytes.empty()) {
                problems += file + ": the file is empty";
            } else {
                // A long first line is shown by its start only.
                std::string first;
                std::size_t end = bytes.find_first_of("\r\n");
                if (end == std::string::npos) end = bytes.size();
                Quoted(bytes.substr(0, end < 60 ? end : 60), first);
                if (end > 60) first += "...";
                problems += file + ": line 1 is " + first + ", not \"" + app.VersionTag + "\"";
            }
            problems += ": the program deletes the file and uses the default settings\n";
        } else {
            if (HasVersionMark(bytes))
                problems += file + ": line 1 begins with a byte-order mark: the program passes over it, and the "
                                   "next save leaves it out\n";
            int lines = 0;
            CountSettingsLines(bytes, lines);
            if (lines < kSlots + 1) {
                const std::string missing = lines == kSlots
                                                ? SettingName(kSlots) + " is missing"
                                                : SettingName(lines) + " to " + SettingName(kSlots) + " are missing";
                problems += file + ": " + std::to_string(lines) + (lines == 1 ? " line" : " lines") + " instead of " +
                            std::to_string(kSlots + 1) + ": " + missing + "\n";
            }
            // Lines that are there are judged as their screens would have
            // stored them; missing ones load as defaults.
            const int present = lines - 1 < kSlots ? lines - 1 : kSlots;
            for (int n = 1; n <= present; ++n) {
                if (SlotRowOf(n).Kind == HeadingSlot) continue;
                std::string value = loaded[n];
                std::string reason;
                JudgeValue(n, value, reason);
                std::string shown;
                Quoted(loaded[n], shown);
                const std::string where = file + " line " + std::to_string(n + 1) + ": " + SettingName(n) + " " + shown;
                if (!reason.empty()) {
                    problems += where + ": " + reason + "\n";
                    continue;
                }
                // The loader trims what the screen padded.
                TrimBlanks(value);
                if (value != loaded[n]) {
                    std::string stored;
                    Quoted(value, stored);
                    problems += where + ": its screen stores " + stored + " instead\n";
                }
            }
            char letter = 0;
            bool found = false;
            FindDrawingStyle(loaded, letter, found);
            if (!found && present >= LineChar) {
                std::string a, b, c;
                Quoted(loaded[LineChar], a);
                Quoted(loaded[LeftFiller], b);
                Quoted(loaded[RightFiller], c);
                problems += file + " lines 15 to 17: LineChar " + a + ", LeftFiller " + b + ", RightFiller " + c +
                            ": not one of the heading styles A to F\n";
            }
        }
    }
    if (problems.empty()) {
        result.Out += file + ": no problems found\n";
        return;
    }
    result.Err += problems;
    result.Status = CommandFailed;
}

}  // namespace

void RunCommandLine(App& app, const std::vector<std::string>& args, CommandResult& result) {
    result = CommandResult{};
    app.VersionTag = kVersionTag;
    Request request;
    Parse(args, request, result);
    if (result.Status != CommandDone) return;
    if (request.help) {
        result.Out += kUsage;
        return;
    }
    if (request.version) {
        result.Out += std::string(kProgram) + " " + TAVO_VERSION + "\nsettings file version: " + kVersionTag + "\n";
        return;
    }
    if (request.directoryGiven && ::chdir(request.directory.c_str()) != 0) {
        std::string shown;
        ShownGiven(request.directory, shown);
        result.Err +=
            std::string(kProgram) + ": cannot enter the directory '" + shown + "': " + std::strerror(errno) + "\n";
        result.Status = CommandUsage;
        return;
    }
    switch (request.mode) {
        case NoMode: result.FullScreen = true; break;
        case ListMode: List(app, result); break;
        case GetMode: Get(app, request, result); break;
        case SetMode: Set(app, request, result); break;
        case ResetMode: Reset(result); break;
        case ReportMode: Report(app, result); break;
        case CheckMode: Check(app, result); break;
    }
}

}  // namespace tavo
