#include "shell/command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "console/cp437.h"
#include "console/field.h"
#include "files/probes.h"
#include "printing/printing.h"
#include "settings/names.h"
#include "settings/settings.h"
#include "settings/slots.h"
#include "settings/text.h"
#include "shell/backup.h"
#include "shell/shell.h"

#ifndef TAVO_VERSION
#define TAVO_VERSION "unknown"
#endif

namespace tavo {

namespace {

const char* const kProgram = "tavo-config";
const char* const kOutOfMemory = "the program ran out of memory";
// Sets the three heading characters together, as their screen does.
const std::string kHeadingStyle = "HeadingStyle";

const char* const kUsage =
    "Usage: tavo-config [-C DIR] [OPTION] [--json]\n"
    "Edits TAVO.CNF, the settings of the TAVO invoicing program: full-screen\n"
    "without an OPTION (leaving starts TAVO.EXE), or from scripts with one.\n"
    "\n"
    "  -C DIR, --directory=DIR  work in DIR instead of the current directory\n"
    "  --list                   print every setting as Name=value, in file order\n"
    "  --get NAME[,NAME...]     print the value of each setting NAME, one a line;\n"
    "                           repeatable\n"
    "  --set NAME=VALUE         store VALUE as if typed into the setting's screen;\n"
    "                           repeatable, and saved all together or not at all;\n"
    "                           HeadingStyle=A to F sets the heading characters,\n"
    "                           as do LineChar, LeftFiller and RightFiller together\n"
    "  --load FILE              store the settings of FILE (- for standard input),\n"
    "                           as --list or --list --json prints them, as given;\n"
    "                           all in one save, or nothing if a line is refused\n"
    "  --reset                  delete TAVO.CNF, so that the defaults apply\n"
    "  --report                 print the settings report on standard output\n"
    "  --check                  list the problems of TAVO.CNF on standard error,\n"
    "                           or say on standard output that there are none\n"
    "  --json                   with --list, --get or --check: print JSON (UTF-8)\n"
    "                           on standard output instead\n"
    "  --                       ends the options\n"
    "  --help                   print this help\n"
    "  --version                print the version of the program and of TAVO.CNF\n"
    "\n"
    "Setting names match in any case; --list shows them all.\n"
    "Exit status: 0 done; 1 a value refused, a problem found, or a file that\n"
    "cannot be read or written; 2 arguments not understood (nothing touched).\n";

enum Mode { NoMode, ListMode, GetMode, SetMode, ResetMode, ReportMode, CheckMode, LoadMode };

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
    std::vector<int> getSlots;  // in the order given; 0 for the heading style
    std::vector<Assignment> sets;
    bool json = false;
    std::string loadFrom;  // "-" for standard input
};

void Quoted(const std::string& cp437, std::string& shown) {
    std::string utf8;
    Cp437TextToUtf8(cp437, utf8);
    shown = "\"" + utf8 + "\"";
}

// The one line that says what is wrong, and where the whole usage is: a
// script's log keeps the mistake in view, not the help around it.
void UsageError(CommandResult& result, const std::string& line) {
    std::string shown;
    ShownGiven(line, shown);
    result.Err += std::string(kProgram) + ": " + shown + "\nTry '" + kProgram + " --help' for more information.\n";
    result.Status = CommandUsage;
}

void UnknownName(CommandResult& result, const std::string& name) {
    UsageError(result, "no setting is called '" + name + "'; --list shows them all");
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
    const bool repeatable = mode == SetMode || mode == GetMode;
    if (request.mode != NoMode && !(request.mode == mode && repeatable)) {
        UsageError(result, "'" + arg +
                               "' cannot be combined with another of --list, --get, --set, --load, --reset, "
                               "--report and --check");
        return;
    }
    request.mode = mode;
}

// The names of one --get: one, or several with commas between them.
void GetNames(const std::string& names, Request& request, CommandResult& result) {
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = names.find(',', from);
        const std::string name = names.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        int slot = 0;
        bool found = false;
        FindName(name, slot, found);
        if (!found) {
            UnknownName(result, name);
            return;
        }
        request.getSlots.push_back(slot);
        if (comma == std::string::npos) return;
        from = comma + 1;
    }
}

bool IsHeadingCharacter(int slot) { return slot >= LineChar && slot <= RightFiller; }

// LineChar, LeftFiller and RightFiller are set all three in one call or not
// at all: one alone would make a style of no screen's choosing by accident.
void HeadingCharactersTogether(const Request& request, std::string& refusals) {
    bool given[3] = {false, false, false};
    for (const Assignment& set : request.sets)
        if (IsHeadingCharacter(set.slot)) given[set.slot - LineChar] = true;
    const int count = given[0] + given[1] + given[2];
    if (count == 0 || count == 3) return;
    int alone = LineChar;
    while (!given[alone - LineChar]) ++alone;
    refusals += std::string(kProgram) + ": " + SettingName(alone) +
                " cannot be set alone: the three heading characters are set together, with HeadingStyle=A to F "
                "or with LineChar, LeftFiller and RightFiller in one call\n";
}

void Parse(const std::vector<std::string>& args, Request& request, CommandResult& result) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size() && result.Status == CommandDone; ++i) {
        const std::string& arg = args[i];
        bool ok = true;
        std::string value;
        if (optionsEnded) {
            // The program takes no operands.
            UsageError(result, "argument not understood: '" + arg + "'");
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--json") {
            request.json = true;
        } else if (arg == "--load" || arg.compare(0, 7, "--load=") == 0) {
            OptionValue(args, i, "--load", value, ok);
            if (!ok || value.empty()) {
                UsageError(result, "option '--load' needs a file, or - for standard input");
                break;
            }
            TakeMode(request, LoadMode, arg, result);
            request.loadFrom = value;
        } else if (arg == "--help") {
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
            GetNames(value, request, result);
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
            request.sets.push_back(set);
        } else {
            UsageError(result, "argument not understood: '" + arg + "'");
        }
    }
    if (result.Status == CommandDone && request.json && request.mode != ListMode && request.mode != GetMode &&
        request.mode != CheckMode)
        UsageError(result, "option '--json' goes with --list, --get or --check");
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

// Output as it is made: handed to Emit in pieces where there is one, so a
// big value is never held twice; kept in Out otherwise.
constexpr std::size_t kOutPiece = std::size_t{64} << 10;

void FlushOut(CommandResult& result) {
    if (!result.Emit || result.Out.empty()) return;
    if (!result.OutFailed) {
        bool ok = true;
        result.Emit(result.Out.data(), result.Out.size(), ok);
        result.OutFailed = !ok;
    }
    result.Out.clear();
}

void Put(CommandResult& result, const std::string& bytes) {
    result.Out += bytes;
    if (result.Out.size() >= kOutPiece) FlushOut(result);
}

// A long run that needs no conversion goes out from where it lies.
void PutDirect(CommandResult& result, const char* data, std::size_t size) {
    FlushOut(result);
    if (!result.Emit) {
        result.Out.append(data, size);
    } else if (!result.OutFailed) {
        bool ok = true;
        result.Emit(data, size, ok);
        result.OutFailed = !ok;
    }
}

// A CP437 text in UTF-8, as plain text or as the inside of a JSON string:
// runs of printable ASCII as they are, each other byte as its glyph.
void PutCp437(CommandResult& result, const std::string& text, bool json) {
    const char* data = text.data();
    const std::size_t size = text.size();
    // A JSON string escapes its quote and its backslash as well.
    JsonRunFinder runs;
    runs.data = data;
    runs.size = size;
    for (std::size_t at = 0; at < size;) {
        std::size_t run = 0;
        if (json)
            JsonRunAt(runs, at, run);
        else
            run = PlainAsciiRun(data + at, size - at);
        if (run >= kOutPiece)
            PutDirect(result, data + at, run);
        else
            result.Out.append(data + at, run);
        at += run;
        if (at < size && run < kOutPiece) {
            if (json) {
                AppendJsonCp437(result.Out, data + at, 1);
            } else {
                char32_t code = 0;
                Cp437ToUnicode(static_cast<std::uint8_t>(data[at]), code);
                AppendUtf8(result.Out, code);
            }
            ++at;
        }
        if (result.Out.size() >= kOutPiece) FlushOut(result);
    }
}

// The table as the main menu's load would give it, read in one pass and
// nothing deleted. A file that cannot be read is reported; one of another
// version gives the defaults, and view says so.
void ViewTable(App& app, CommandResult& result, bool wholeFile, SettingsFileView& view) {
    ViewSettingsFile(app.Settings, app.VersionTag, wholeFile, view);
    if (view.Outcome == LoadedUnreadable) {
        result.Err += std::string(kProgram) + ": '" + kSettingsFile + "' cannot be read: " + view.Why + "\n";
        result.Status = CommandFailed;
        return;
    }
    // What was read is what a save changes from.
    NoteLoaded(app.Settings);
}

bool OtherVersion(const SettingsFileView& view) { return view.Outcome == LoadedFromFile && !view.Matches; }

// What another version's file holds on its first line, as --check says it.
std::string VersionFound(const SettingsFileView& view, const std::string& versionTag) {
    if (view.Lines == 0) return "the file is empty";
    std::string first;
    Quoted(view.FirstLine, first);
    if (view.FirstLineLonger) first += "...";
    return "line 1 is " + first + ", not \"" + versionTag + "\"";
}

// Why a table is read: to show it, or to change it.
enum TableUse { ToShow, ToChange };

// The table as the main menu's load gives it, without deleting anything;
// false when there is no table to go on with (said on standard error). A
// script must never take the defaults for the shop's own settings, nor
// replace another version's file unasked.
[[nodiscard]] bool ReadTable(App& app, CommandResult& result, TableUse use) {
    SettingsFileView view;
    ViewTable(app, result, false, view);
    if (view.Outcome == LoadedUnreadable) return false;
    if (!OtherVersion(view)) return true;
    result.Err += std::string(kProgram) + ": '" + kSettingsFile + "' belongs to another version of TAVO (" +
                  VersionFound(view, app.VersionTag) + "): " +
                  (use == ToShow ? "nothing is shown\n"
                                 : "nothing was changed; --reset deletes it, so that the defaults apply\n");
    result.Status = CommandFailed;
    return false;
}

// A backup of another version's file would hold the defaults: nothing is
// listed, and the script learns why.
void List(App& app, const Request& request, CommandResult& result) {
    if (!ReadTable(app, result, ToShow)) return;
    if (request.json) Put(result, "{\n");
    for (int n = 1; n <= kSlots; ++n) {
        if (request.json) {
            Put(result, "  \"" + SettingName(n) + "\": \"");
            PutCp437(result, app.Settings[n], true);
            Put(result, n < kSlots ? "\",\n" : "\"\n");
        } else {
            Put(result, SettingName(n) + "=");
            PutCp437(result, app.Settings[n], false);
            Put(result, "\n");
        }
    }
    if (request.json) Put(result, "}\n");
}

void Get(App& app, const Request& request, CommandResult& result) {
    if (!ReadTable(app, result, ToShow)) return;
    char letter = 0;
    for (const int slot : request.getSlots) {
        if (slot != 0) continue;
        bool found = false;
        FindDrawingStyle(app.Settings, letter, found);
        if (!found) {
            result.Err += std::string(kProgram) + ": the heading characters are none of the styles A to F\n";
            result.Status = CommandFailed;
            return;
        }
    }
    for (const int slot : request.getSlots) {
        if (request.json) Put(result, "\"");
        if (slot == 0)
            Put(result, std::string(1, letter));
        else
            PutCp437(result, app.Settings[slot], request.json);
        Put(result, request.json ? "\"\n" : "\n");
    }
}

// A save refused, with the system's reason where it gave one.
void NotSaved(CommandResult& result, const std::string& why) {
    result.Err += std::string(kProgram) + ": settings not saved - '" + kSettingsFile + "' cannot be written" +
                  (why.empty() ? std::string() : ": " + why) + "\n";
    result.Status = CommandFailed;
}

// One of the three heading characters, set with the other two: any one
// character of code page 437 but a control character.
void JudgeHeadingCharacter(const std::string& value, const std::string& refused, std::string& refusals) {
    if (value.size() != 1)
        refusals += refused + "one character\n";
    else if (static_cast<std::uint8_t>(value[0]) < 32 || value[0] == 127)
        refusals += refused + "control characters cannot be typed into its field\n";
}

void Set(App& app, const Request& request, CommandResult& result) {
    SettingsTable changed;
    std::string refusals;
    HeadingCharactersTogether(request, refusals);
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
        if (IsHeadingCharacter(set.slot)) {
            JudgeHeadingCharacter(value, refused, refusals);
            changed[set.slot] = value;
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
    if (!ReadTable(app, result, ToChange)) return;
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
    if (!saved) NotSaved(result, why);
}

void Reset(CommandResult& result) {
    std::int16_t status = FileDeleted;
    DeleteFile(kSettingsFile, status);
    if (status == FileDeleted || status == ErrFileNotFound) return;
    // The system's words for a refused unlink, unless the probe refused
    // first on what the name is.
    std::string why;
    LastFailureWords(why);
    FileFacts facts;
    std::int16_t error = 0;
    NameFacts(kSettingsFile, facts, error);
    if (error == 0 && facts.Directory)
        why = "it is a directory";
    else if (error == 0 && facts.Regular && !facts.WriteBit)
        why = "it is read-only";
    result.Err += std::string(kProgram) + ": settings not reset - '" + kSettingsFile + "' cannot be deleted" +
                  (why.empty() ? std::string() : ": " + why) + "\n";
    result.Status = CommandFailed;
}

void Report(App& app, CommandResult& result) {
    if (!ReadTable(app, result, ToShow)) return;
    std::vector<std::pair<std::string, int>> layout;
    SettingsReportLayout(layout);
    for (const auto& [label, slot] : layout) {
        PutCp437(result, label, false);
        if (slot != 0) PutCp437(result, app.Settings[slot], false);
        Put(result, "\n");
    }
}

// One problem of a settings file: the line (0: the file as a whole), the
// last line where it spans several, the setting's name where there is one,
// and the words that follow the place.
struct Problem {
    std::uint64_t line = 0;
    std::uint64_t lastLine = 0;
    std::string setting;
    std::string words;
};

// A stored text in a message: quoted, and only its start where it is long.
void QuotedStart(const std::string& cp437, std::string& shown) {
    constexpr std::size_t kShown = 60;
    Quoted(cp437.size() > kShown ? cp437.substr(0, kShown) : cp437, shown);
    if (cp437.size() > kShown) shown += "...";
}

// A stored value judged as its screen would have stored it, typed.
void JudgeStored(int n, const std::string& stored, std::vector<Problem>& problems) {
    // Every field is narrower than this, so a longer text is refused in
    // its first bytes as well as in the whole, and is never copied whole.
    constexpr std::size_t kJudged = 256;
    std::string value = stored.size() > kJudged ? stored.substr(0, kJudged) : stored;
    std::string reason;
    JudgeValue(n, value, reason);
    std::string shown;
    QuotedStart(stored, shown);
    Problem problem{static_cast<std::uint64_t>(n) + 1, 0, SettingName(n), SettingName(n) + " " + shown + ": "};
    if (!reason.empty()) {
        problem.words += reason;
        problems.push_back(problem);
        return;
    }
    // The loader trims what the screen padded.
    TrimBlanks(value);
    if (value != stored) {
        std::string kept;
        Quoted(value, kept);
        problem.words += "its screen stores " + kept + " instead";
        problems.push_back(problem);
    }
}

void JudgeHeadingStyle(const SettingsTable& table, std::vector<Problem>& problems) {
    char letter = 0;
    bool found = false;
    FindDrawingStyle(table, letter, found);
    if (found) return;
    std::string a, b, c;
    QuotedStart(table[LineChar], a);
    QuotedStart(table[LeftFiller], b);
    QuotedStart(table[RightFiller], c);
    problems.push_back(
        {LineChar + 1, RightFiller + 1, kHeadingStyle,
         "LineChar " + a + ", LeftFiller " + b + ", RightFiller " + c + ": not one of the heading styles A to F"});
}

// The text form: "TAVO.CNF line 19: TaxRate ...", one line each.
void ProblemLines(const std::vector<Problem>& problems, std::string& out) {
    for (const Problem& p : problems) {
        out += kSettingsFile;
        if (p.lastLine != 0)
            out += " lines " + std::to_string(p.line) + " to " + std::to_string(p.lastLine);
        else if (p.line != 0)
            out += " line " + std::to_string(p.line);
        out += ": " + p.words + "\n";
    }
}

// The JSON form: an array of objects with the line, the setting and the
// words, null where a problem has no line or no setting.
void ProblemsJson(const std::vector<Problem>& problems, std::string& out) {
    out += "[";
    for (std::size_t i = 0; i < problems.size(); ++i) {
        const Problem& p = problems[i];
        out += i == 0 ? "\n  " : ",\n  ";
        out += "{\"line\": " + (p.line != 0 ? std::to_string(p.line) : std::string("null")) + ", \"setting\": ";
        if (p.setting.empty())
            out += "null";
        else
            AppendJsonString(out, p.setting);
        out += ", \"words\": ";
        AppendJsonString(out, p.words);
        out += "}";
    }
    out += problems.empty() ? "]\n" : "\n]\n";
}

void Check(App& app, const Request& request, CommandResult& result) {
    const std::string file = kSettingsFile;
    SettingsFileView view;
    SettingsTable& loaded = app.Settings;
    // The whole file is read, without keeping what lies beyond line 34, so
    // that extra lines are counted.
    ViewSettingsFile(loaded, app.VersionTag, true, view);
    std::vector<Problem> problems;
    if (view.Outcome == LoadedDefaults) {
        if (request.json)
            Put(result, "[]\n");
        else
            Put(result, std::string(kProgram) + ": there is no '" + file + "' here: the default settings apply\n");
        return;
    }
    if (view.Outcome == LoadedUnreadable) {
        problems.push_back(
            {0, 0, "",
             "cannot be read (" + view.Why + "): the program uses the default settings and leaves the file alone"});
    } else if (!view.Matches) {
        Problem problem;
        problem.words =
            VersionFound(view, app.VersionTag) + ": the program deletes the file and uses the default settings";
        problems.push_back(problem);
    } else {
        if (HasVersionMark(view.FirstLine))
            problems.push_back({0, 0, "",
                                "line 1 begins with a byte-order mark: the program passes over it, and the next save "
                                "leaves it out"});
        const std::uint64_t lines = view.Lines;
        const std::uint64_t whole = kSlots + 1;
        if (lines < whole) {
            const int next = static_cast<int>(lines);
            const std::string missing = lines == kSlots
                                            ? SettingName(kSlots) + " is missing"
                                            : SettingName(next) + " to " + SettingName(kSlots) + " are missing";
            problems.push_back({0, 0, "",
                                std::to_string(lines) + (lines == 1 ? " line" : " lines") + " instead of " +
                                    std::to_string(whole) + ": " + missing});
        }
        // Lines that are there are judged as their screens would have
        // stored them; missing ones load as defaults.
        const int present = lines - 1 < kSlots ? static_cast<int>(lines - 1) : kSlots;
        for (int n = 1; n <= present; ++n)
            if (!IsHeadingCharacter(n)) JudgeStored(n, loaded[n], problems);
        if (present >= LineChar) JudgeHeadingStyle(loaded, problems);
        if (lines > whole)
            problems.push_back({whole + 1, 0, "",
                                std::to_string(lines) + " lines instead of " + std::to_string(whole) +
                                    ": the program reads the first " + std::to_string(whole) +
                                    ", and its next save drops the rest"});
    }
    // A file whose settings cannot be told is no list of problems: a script
    // reads nothing on standard output, as from every other reading option.
    const bool settingsKnown = view.Outcome == LoadedFromFile && view.Matches;
    if (request.json && settingsKnown) {
        std::string out;
        ProblemsJson(problems, out);
        Put(result, out);
    } else if (problems.empty()) {
        Put(result, file + ": no problems found\n");
    } else {
        ProblemLines(problems, result.Err);
    }
    if (!problems.empty()) result.Status = CommandFailed;
}

// The input of --load, opened where the command was typed, before -C
// moves the program: a file named on the command line is named from there.
struct LoadInput {
    std::FILE* File = nullptr;  // standard input, or a file of its own
    std::string Failure;        // why it could not be opened
    LoadInput() = default;
    LoadInput(const LoadInput&) = delete;
    LoadInput& operator=(const LoadInput&) = delete;
    ~LoadInput() {
        if (File != nullptr && File != stdin) std::fclose(File);
    }
};

void OpenLoadInput(const std::string& from, LoadInput& input) {
    if (from == "-") {
        input.File = stdin;
#ifdef _WIN32
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        return;
    }
    input.File = std::fopen(from.c_str(), "rb");
    if (input.File == nullptr) input.Failure = std::strerror(errno);
}

// The input of --load, read a piece at a time into the reader, which stops
// at its limits whatever is still to come.
void ReadBackup(std::FILE* in, BackupReader& reader, std::string& failure) {
    // Where the input's size is known (a file, or one given as standard
    // input), a value that grows gets room for the rest at once.
    std::uint64_t coming = 0;
    struct stat facts {};
    if (::fstat(fileno(in), &facts) == 0 && S_ISREG(facts.st_mode) && facts.st_size > 0)
        coming = static_cast<std::uint64_t>(facts.st_size);
    std::string piece(kOutPiece, '\0');
    while (reader.step != BackupStopped) {
        const std::size_t got = std::fread(piece.data(), 1, piece.size(), in);
        reader.Coming = coming;
        if (got > 0) FeedBackup(reader, piece.data(), got);
        coming = coming > got ? coming - got : 0;
        if (got < piece.size()) break;
    }
    if (std::ferror(in)) failure = std::strerror(errno);
    if (failure.empty()) FinishBackup(reader);
}

// Stores a backup as --list printed it: every value as given, in one save,
// or nothing when a line is refused.
void Load(App& app, const Request& request, LoadInput& input, CommandResult& result) {
    std::string source;
    if (request.loadFrom == "-") {
        source = "standard input";
    } else {
        ShownGiven(request.loadFrom, source);
        source = "'" + source + "'";
    }
    if (!input.Failure.empty()) {
        result.Err += std::string(kProgram) + ": cannot read " + source + ": " + input.Failure + "\n";
        result.Status = CommandFailed;
        return;
    }
    if (!ReadTable(app, result, ToChange)) return;
    // The reader starts from the file's values: each slot given is emptied
    // as its name is read, so a big value is never held twice. A refused
    // input saves nothing, so what it leaves in the table does not matter.
    BackupReader reader;
    reader.Values.Slots.swap(app.Settings.Slots);
    std::string failure;
    try {
        ReadBackup(input.File, reader, failure);
    } catch (const std::bad_alloc&) {
        // Nothing is saved, so the values half read go with the reader.
        failure = kOutOfMemory;
    }
    app.Settings.Slots.swap(reader.Values.Slots);
    if (!failure.empty()) {
        result.Err += std::string(kProgram) + ": cannot read " + source + ": " + failure + "\n";
        result.Err += std::string(kProgram) + ": nothing was changed\n";
        result.Status = CommandFailed;
        return;
    }
    if (!reader.Refusals.empty()) {
        for (const BackupRefusal& refusal : reader.Refusals)
            result.Err += std::string(kProgram) + ": " + source +
                          (refusal.Line != 0 ? " line " + std::to_string(refusal.Line) : std::string()) + ": " +
                          refusal.Words + "\n";
        result.Err += std::string(kProgram) + ": nothing was changed\n";
        result.Status = CommandFailed;
        return;
    }
    bool saved = false;
    std::string why;
    SaveSettings(app.Settings, app.VersionTag, saved, why);
    if (!saved) {
        NotSaved(result, why);
        return;
    }
    // Values the screens could not have given are kept, as the backup is the
    // user's own, and named as --check names them.
    std::vector<Problem> problems;
    for (int n = 1; n <= kSlots; ++n)
        if (reader.LineOf[static_cast<std::size_t>(n)] != 0 && !IsHeadingCharacter(n))
            JudgeStored(n, app.Settings[n], problems);
    if (reader.LineOf[LineChar] != 0) JudgeHeadingStyle(app.Settings, problems);
    ProblemLines(problems, result.Err);
}

}  // namespace

void RunCommandLine(App& app, const std::vector<std::string>& args, CommandResult& result) {
    auto emit = std::move(result.Emit);
    result = CommandResult{};
    result.Emit = std::move(emit);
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
    LoadInput input;
    if (request.mode == LoadMode) OpenLoadInput(request.loadFrom, input);
    if (request.directoryGiven && ::chdir(request.directory.c_str()) != 0) {
        std::string shown;
        ShownGiven(request.directory, shown);
        result.Err +=
            std::string(kProgram) + ": cannot enter the directory '" + shown + "': " + std::strerror(errno) + "\n";
        result.Status = CommandUsage;
        return;
    }
    // Nothing a script gives or a file holds may end the program: memory
    // that runs out is a failure like another, said in words.
    try {
        switch (request.mode) {
            case NoMode: result.FullScreen = true; break;
            case ListMode: List(app, request, result); break;
            case GetMode: Get(app, request, result); break;
            case SetMode: Set(app, request, result); break;
            case ResetMode: Reset(result); break;
            case ReportMode: Report(app, result); break;
            case CheckMode: Check(app, request, result); break;
            case LoadMode: Load(app, request, input, result); break;
        }
    } catch (const std::bad_alloc&) {
        std::string().swap(result.Out);
        result.Err += std::string(kProgram) + ": " + kOutOfMemory + "\n";
        result.Status = CommandFailed;
    }
}

}  // namespace tavo
