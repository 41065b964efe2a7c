#include "cli/command_line.h"

#include <new>
#include <optional>

#include "cli/backup.h"
#include "console/cp437.h"
#include "console/field.h"
#include "files/probes.h"
#include "files/process.h"
#include "printing/printing.h"
#include "settings/names.h"
#include "settings/report.h"
#include "settings/settings.h"
#include "settings/slots.h"
#include "settings/text.h"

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

enum RunMode { NoMode, ListMode, GetMode, SetMode, ResetMode, ReportMode, CheckMode, LoadMode };

struct Assignment {
    std::string Name;   // as given
    std::string Value;  // UTF-8, as given
    int Slot = 0;       // 0 for the heading style
};

struct Request {
    bool Help = false;
    bool Version = false;
    std::optional<std::string> Directory;
    RunMode Mode = NoMode;
    std::vector<int> GetSlots;  // in the order given; 0 for the heading style
    std::vector<Assignment> Sets;
    bool Json = false;
    std::string LoadFrom;  // "-" for standard input
};

std::string Quoted(const std::string& cp437) { return "\"" + Cp437TextToUtf8(cp437) + "\""; }

// The one line that says what is wrong, and where the whole usage is: a
// script's log keeps the mistake in view, not the help around it.
void UsageError(CommandResult& result, const std::string& line) {
    result.Err +=
        std::string(kProgram) + ": " + ShownGiven(line) + "\nTry '" + kProgram + " --help' for more information.\n";
    result.Status = CommandUsage;
}

std::string UnknownName(const std::string& name) {
    return "no setting is called '" + name + "'; --list shows them all";
}

// The slot a name gives; 0 is the heading style.
[[nodiscard]] std::optional<int> FindName(const std::string& name) {
    if (const std::optional<Slot> slot = FindSetting(name)) return *slot;
    if (SameIgnoringAsciiCase(name, kHeadingStyle)) return 0;
    return std::nullopt;
}

// An option's value, given as --opt=VALUE or as the next argument, which
// it then takes.
struct OptionArgument {
    std::string Value;
    bool TookNext = false;
};

[[nodiscard]] std::optional<OptionArgument> OptionValue(const std::vector<std::string>& args, std::size_t i,
                                                        const std::string& option) {
    const std::string& arg = args[i];
    if (arg.size() > option.size() && arg.compare(0, option.size() + 1, option + "=") == 0)
        return OptionArgument{arg.substr(option.size() + 1), false};
    if (arg == option && i + 1 < args.size()) return OptionArgument{args[i + 1], true};
    return std::nullopt;
}

// Why arg cannot ask for mode, where another was asked for already.
[[nodiscard]] std::optional<std::string> ModeClash(const Request& request, RunMode mode, const std::string& arg) {
    const bool repeatable = mode == SetMode || mode == GetMode;
    if (request.Mode != NoMode && !(request.Mode == mode && repeatable))
        return "'" + arg +
               "' cannot be combined with another of --list, --get, --set, --load, --reset, --report and --check";
    return std::nullopt;
}

// The mode an option that takes no value asks for; none for any other.
[[nodiscard]] std::optional<RunMode> PlainMode(const std::string& arg) {
    struct Named {
        const char* Option;
        RunMode Mode;
    };
    static constexpr Named kPlain[] = {
        {"--list", ListMode}, {"--reset", ResetMode}, {"--report", ReportMode}, {"--check", CheckMode}};
    for (const Named& named : kPlain)
        if (arg == named.Option) return named.Mode;
    return std::nullopt;
}

// The slots of one --get's names (one, or several with commas between
// them), or the first name that is no setting's.
struct NamesFound {
    std::vector<int> Slots;
    std::optional<std::string> Unknown;
};

[[nodiscard]] NamesFound GetNames(const std::string& names) {
    NamesFound found;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = names.find(',', from);
        const std::string name = names.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        const std::optional<int> slot = FindName(name);
        if (!slot) {
            found.Unknown = name;
            return found;
        }
        found.Slots.push_back(*slot);
        if (comma == std::string::npos) return found;
        from = comma + 1;
    }
}

bool IsHeadingCharacter(int slot) { return slot >= LineChar && slot <= RightFiller; }

// LineChar, LeftFiller and RightFiller are set all three in one call or not
// at all: one alone would make a style of no screen's choosing by accident.
// The refusal's line where one is set alone.
std::string HeadingCharactersTogether(const Request& request) {
    bool given[3] = {false, false, false};
    for (const Assignment& set : request.Sets)
        if (IsHeadingCharacter(set.Slot)) given[set.Slot - LineChar] = true;
    const int count = given[0] + given[1] + given[2];
    if (count == 0 || count == 3) return "";
    int alone = LineChar;
    while (!given[alone - LineChar]) ++alone;
    return std::string(kProgram) + ": " + SettingName(alone) +
           " cannot be set alone: the three heading characters are set together, with HeadingStyle=A to F "
           "or with LineChar, LeftFiller and RightFiller in one call\n";
}

// What the arguments ask for, or the one line that says what is wrong.
struct Parsed {
    Request Asked;
    std::optional<std::string> Usage;
};

[[nodiscard]] Parsed Parse(const std::vector<std::string>& args) {
    Parsed parsed;
    Request& request = parsed.Asked;
    std::optional<std::string>& usage = parsed.Usage;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size() && !usage; ++i) {
        const std::string& arg = args[i];
        // The option's value, and the argument after it taken where it was the value.
        auto valueOf = [&args, &i](const std::string& option) -> std::optional<std::string> {
            const std::optional<OptionArgument> given = OptionValue(args, i, option);
            if (!given) return std::nullopt;
            if (given->TookNext) ++i;
            return given->Value;
        };
        if (optionsEnded) {
            // The program takes no operands.
            usage = "argument not understood: '" + arg + "'";
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--json") {
            request.Json = true;
        } else if (arg == "--load" || arg.compare(0, 7, "--load=") == 0) {
            const std::optional<std::string> value = valueOf("--load");
            if (!value || value->empty()) {
                usage = "option '--load' needs a file, or - for standard input";
                break;
            }
            usage = ModeClash(request, LoadMode, arg);
            if (!usage) request.Mode = LoadMode;
            request.LoadFrom = *value;
        } else if (arg == "--help") {
            request.Help = true;
        } else if (arg == "--version") {
            request.Version = true;
        } else if (arg == "-C" || (arg.size() > 2 && arg.compare(0, 2, "-C") == 0) || arg == "--directory" ||
                   arg.compare(0, 12, "--directory=") == 0) {
            std::optional<std::string> value;
            if (arg.compare(0, 2, "-C") == 0 && arg.size() > 2)
                value = arg.substr(2);
            else
                value = valueOf(arg.compare(0, 2, "-C") == 0 ? "-C" : "--directory");
            if (!value || value->empty())
                usage = "option '" + arg + "' needs a directory";
            else if (request.Directory)
                usage = "only one directory may be given";
            else
                request.Directory = *value;
        } else if (const std::optional<RunMode> mode = PlainMode(arg)) {
            usage = ModeClash(request, *mode, arg);
            if (!usage) request.Mode = *mode;
        } else if (arg == "--get" || arg.compare(0, 6, "--get=") == 0) {
            const std::optional<std::string> value = valueOf("--get");
            if (!value) {
                usage = "option '--get' needs a setting name";
                break;
            }
            usage = ModeClash(request, GetMode, arg);
            if (usage) break;
            request.Mode = GetMode;
            const NamesFound found = GetNames(*value);
            if (found.Unknown) {
                usage = UnknownName(*found.Unknown);
                break;
            }
            request.GetSlots.insert(request.GetSlots.end(), found.Slots.begin(), found.Slots.end());
        } else if (arg == "--set" || arg.compare(0, 6, "--set=") == 0) {
            const std::optional<std::string> value = valueOf("--set");
            const std::size_t equals = value ? value->find('=') : std::string::npos;
            if (!value || equals == std::string::npos || equals == 0) {
                usage = "option '--set' needs NAME=VALUE";
                break;
            }
            usage = ModeClash(request, SetMode, arg);
            if (usage) break;
            request.Mode = SetMode;
            Assignment set;
            set.Name = value->substr(0, equals);
            set.Value = value->substr(equals + 1);
            const std::optional<int> slot = FindName(set.Name);
            if (!slot) {
                usage = UnknownName(set.Name);
                break;
            }
            set.Slot = *slot;
            request.Sets.push_back(set);
        } else {
            usage = "argument not understood: '" + arg + "'";
        }
    }
    if (!usage && request.Json && request.Mode != ListMode && request.Mode != GetMode && request.Mode != CheckMode)
        usage = "option '--json' goes with --list, --get or --check";
    return parsed;
}

// What a CP437 value for slot becomes, judged as its screen would take it
// typed and the screen completed: what the screen stores, or why not.
struct Judged {
    std::string Stored;
    std::string Refusal;  // empty: taken
};

[[nodiscard]] Judged JudgeValue(int slot, std::string value) {
    const SlotRow& row = SlotRowOf(slot);
    for (const char c : value) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 32 || byte == 127) return {value, "control characters cannot be typed into its field"};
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
            accepted = admitted && entry.Store(value);
            break;
        }
    }
    if (!accepted) return {value, row.Words};
    return {value, ""};
}

// Output as it is made: handed to Emit in pieces where there is one, so a
// big value is never held twice; kept in Out otherwise.
constexpr std::size_t kOutPiece = std::size_t{64} << 10;

void FlushOut(CommandResult& result) {
    if (!result.Emit || result.Out.empty()) return;
    if (!result.OutFailed) result.OutFailed = !result.Emit(result.Out.data(), result.Out.size());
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
        result.OutFailed = !result.Emit(data, size);
    }
}

// A CP437 text in UTF-8, as plain text or as the inside of a JSON string:
// runs of printable ASCII as they are, each other byte as its glyph.
void PutCp437(CommandResult& result, const std::string& text, bool json) {
    const char* data = text.data();
    const std::size_t size = text.size();
    // A JSON string escapes its quote and its backslash as well.
    JsonRunFinder runs;
    runs.Data = data;
    runs.Size = size;
    for (std::size_t at = 0; at < size;) {
        const std::size_t run = json ? JsonRunAt(runs, at) : PlainAsciiRun(data + at, size - at);
        if (run >= kOutPiece)
            PutDirect(result, data + at, run);
        else
            result.Out.append(data + at, run);
        at += run;
        if (at < size && run < kOutPiece) {
            if (json) {
                AppendJsonCp437(result.Out, data + at, 1);
            } else {
                AppendUtf8(result.Out, Cp437ToUnicode(static_cast<std::uint8_t>(data[at])));
            }
            ++at;
        }
        if (result.Out.size() >= kOutPiece) FlushOut(result);
    }
}

// The words of the screens' message, as a line of the command line.
void TellRestored(CommandResult& result) {
    result.Err += std::string(kProgram) + ": '" + kSettingsFile + "' restored: its last save did not finish\n";
}

bool OtherVersion(const SettingsFileView& view) { return view.Outcome == LoadedFromFile && !view.Matches; }

// What another version's file holds on its first line, as --check says it.
std::string VersionFound(const SettingsFileView& view, const std::string& versionTag) {
    if (view.Lines == 0) return "the file is empty";
    std::string first = Quoted(view.FirstLine);
    if (view.FirstLineLonger) first += "...";
    return "line 1 is " + first + ", not \"" + versionTag + "\"";
}

// Why a table is read: to show it, or to change it.
enum TableUse { ToShow, ToChange };

// The table as the main menu's load gives it, read in one pass and without
// deleting anything; false when there is no table to go on with (said on
// standard error): a file that cannot be read, or one of another version,
// which loads as the defaults. A script must never take the defaults for
// the shop's own settings, nor replace another version's file unasked.
[[nodiscard]] bool ReadTable(App& app, CommandResult& result, TableUse use) {
    const SettingsFileView view = ViewSettingsFile(app.Settings, app.VersionTag, false);
    if (view.Restored) TellRestored(result);
    if (view.Outcome == LoadedUnreadable) {
        result.Err += std::string(kProgram) + ": '" + kSettingsFile + "' cannot be read: " + view.Why + "\n";
        result.Status = CommandFailed;
        return false;
    }
    // What was read is what a save changes from.
    NoteLoaded(app.Settings);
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
    if (request.Json) Put(result, "{\n");
    for (int n = 1; n <= kSlots; ++n) {
        if (request.Json) {
            Put(result, "  \"" + SettingName(n) + "\": \"");
            PutCp437(result, app.Settings[n], true);
            Put(result, n < kSlots ? "\",\n" : "\"\n");
        } else {
            Put(result, SettingName(n) + "=");
            PutCp437(result, app.Settings[n], false);
            Put(result, "\n");
        }
    }
    if (request.Json) Put(result, "}\n");
}

void Get(App& app, const Request& request, CommandResult& result) {
    if (!ReadTable(app, result, ToShow)) return;
    std::optional<char> style;
    for (const int slot : request.GetSlots) {
        if (slot != 0) continue;
        style = FindDrawingStyle(app.Settings);
        if (!style) {
            result.Err += std::string(kProgram) + ": the heading characters are none of the styles A to F\n";
            result.Status = CommandFailed;
            return;
        }
    }
    for (const int slot : request.GetSlots) {
        if (request.Json) Put(result, "\"");
        if (slot == 0)
            Put(result, std::string(1, *style));
        else
            PutCp437(result, app.Settings[slot], request.Json);
        Put(result, request.Json ? "\"\n" : "\n");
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
// The refusal's line where it is not.
std::string JudgeHeadingCharacter(const std::string& value, const std::string& refused) {
    if (value.size() != 1) return refused + "one character\n";
    if (static_cast<std::uint8_t>(value[0]) < 32 || value[0] == 127)
        return refused + "control characters cannot be typed into its field\n";
    return "";
}

void Set(App& app, const Request& request, CommandResult& result) {
    SettingsTable changed;
    std::string refusals = HeadingCharactersTogether(request);
    // Every value is judged before anything is written, and all are reported.
    for (const Assignment& set : request.Sets) {
        const std::string name = set.Slot == 0 ? kHeadingStyle : SettingName(set.Slot);
        const std::string given = ShownGiven(set.Value);
        const std::string refused = std::string(kProgram) + ": cannot set " + name + " to \"" + given + "\": ";
        const Cp437Text converted = Utf8TextToCp437(set.Value);
        const std::string& value = converted.Text;
        const char32_t missing = converted.Missing;
        if (converted.Malformed) {
            refusals += std::string(kProgram) + ": cannot set " + name + ": the value is not valid UTF-8\n";
            continue;
        }
        if (!converted.Ok && (missing < 32 || missing == 127)) {
            refusals += refused + "control characters cannot be typed into its field\n";
            continue;
        }
        if (!converted.Ok) {
            std::string character;
            AppendUtf8(character, missing);
            refusals += refused + "\"" + ShownGiven(character) + "\" is no character of code page 437\n";
            continue;
        }
        if (set.Slot == 0) {
            const bool found = value.size() == 1 && ApplyDrawingStyle(changed, AsciiUpper(value[0]));
            if (!found) refusals += refused + "one of the letters A to F\n";
            continue;
        }
        if (IsHeadingCharacter(set.Slot)) {
            refusals += JudgeHeadingCharacter(value, refused);
            changed[set.Slot] = value;
            continue;
        }
        const Judged judged = JudgeValue(set.Slot, value);
        if (!judged.Refusal.empty()) {
            refusals += refused + judged.Refusal + "\n";
            continue;
        }
        changed[set.Slot] = judged.Stored;
    }
    if (!refusals.empty()) {
        result.Err += refusals + std::string(kProgram) + ": nothing was changed\n";
        result.Status = CommandFailed;
        return;
    }
    if (!ReadTable(app, result, ToChange)) return;
    // Values judged again here would be the same: apply them in order, so
    // that a setting given twice keeps the last.
    for (const Assignment& set : request.Sets) {
        if (set.Slot == 0) {
            app.Settings[LineChar] = changed[LineChar];
            app.Settings[LeftFiller] = changed[LeftFiller];
            app.Settings[RightFiller] = changed[RightFiller];
        } else {
            app.Settings[set.Slot] = changed[set.Slot];
        }
    }
    const SaveOutcome save = SaveSettings(app.Settings, app.VersionTag, SaveWait{app.SaveWaitLimit, {}});
    if (!save.Saved) NotSaved(result, save.Reason);
}

void Reset(CommandResult& result) {
    const std::int16_t status = DeleteFile(kSettingsFile);
    if (status == FileDeleted || status == ErrFileNotFound) return;
    // The system's words for a refused unlink, unless the probe refused
    // first on what the name is.
    std::string why = LastFailureWords();
    const NameLook look = NameFacts(kSettingsFile);
    const std::int16_t error = look.Error;
    const FileFacts& facts = look.Facts;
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
    for (const ReportLine& line : SettingsReportLayout()) {
        PutCp437(result, line.Label, false);
        if (line.Slot != 0) PutCp437(result, app.Settings[line.Slot], false);
        Put(result, "\n");
    }
}

// One problem of a settings file: the line (0: the file as a whole), the
// last line where it spans several, the setting's name where there is one,
// and the words that follow the place.
struct Problem {
    std::uint64_t Line = 0;
    std::uint64_t LastLine = 0;
    std::string Setting;
    std::string Words;
};

// A stored text in a message: quoted, and only its start where it is long.
std::string QuotedStart(const std::string& cp437) {
    constexpr std::size_t kShown = 60;
    if (cp437.size() <= kShown) return Quoted(cp437);
    return Quoted(cp437.substr(0, kShown)) + "...";
}

// A stored value judged as its screen would have stored it, typed: the
// problem where it would not.
[[nodiscard]] std::optional<Problem> JudgeStored(int n, const std::string& stored) {
    // Every field is narrower than this, so a longer text is refused in
    // its first bytes as well as in the whole, and is never copied whole.
    constexpr std::size_t kJudged = 256;
    Judged judged = JudgeValue(n, stored.size() > kJudged ? stored.substr(0, kJudged) : stored);
    Problem problem{static_cast<std::uint64_t>(n) + 1, 0, SettingName(n),
                    SettingName(n) + " " + QuotedStart(stored) + ": "};
    if (!judged.Refusal.empty()) {
        problem.Words += judged.Refusal;
        return problem;
    }
    // The loader trims what the screen padded.
    std::string& value = judged.Stored;
    TrimBlanks(value);
    if (value == stored) return std::nullopt;
    problem.Words += "its screen stores " + Quoted(value) + " instead";
    return problem;
}

// The heading characters judged together: the problem where they are no
// style.
[[nodiscard]] std::optional<Problem> JudgeHeadingStyle(const SettingsTable& table) {
    if (FindDrawingStyle(table)) return std::nullopt;
    return Problem{LineChar + 1, RightFiller + 1, kHeadingStyle,
                   "LineChar " + QuotedStart(table[LineChar]) + ", LeftFiller " + QuotedStart(table[LeftFiller]) +
                       ", RightFiller " + QuotedStart(table[RightFiller]) + ": not one of the heading styles A to F"};
}

// The values of the slots given (given(n) true) that the screens could not
// have given, each judged alone, then the heading characters together.
template <typename Given>
[[nodiscard]] std::vector<Problem> StoredProblems(const SettingsTable& table, const Given& given) {
    std::vector<Problem> problems;
    for (int n = 1; n <= kSlots; ++n)
        if (given(n) && !IsHeadingCharacter(n))
            if (std::optional<Problem> problem = JudgeStored(n, table[n])) problems.push_back(*problem);
    if (given(LineChar))
        if (std::optional<Problem> problem = JudgeHeadingStyle(table)) problems.push_back(*problem);
    return problems;
}

// The text form: "TAVO.CNF line 19: TaxRate ...", one line each.
std::string ProblemLines(const std::vector<Problem>& problems) {
    std::string out;
    for (const Problem& p : problems) {
        out += kSettingsFile;
        if (p.LastLine != 0)
            out += " lines " + std::to_string(p.Line) + " to " + std::to_string(p.LastLine);
        else if (p.Line != 0)
            out += " line " + std::to_string(p.Line);
        out += ": " + p.Words + "\n";
    }
    return out;
}

// The JSON form: an array of objects with the line, the setting and the
// words, null where a problem has no line or no setting.
std::string ProblemsJson(const std::vector<Problem>& problems) {
    std::string out = "[";
    for (std::size_t i = 0; i < problems.size(); ++i) {
        const Problem& p = problems[i];
        out += i == 0 ? "\n  " : ",\n  ";
        out += "{\"line\": " + (p.Line != 0 ? std::to_string(p.Line) : std::string("null")) + ", \"setting\": ";
        out += p.Setting.empty() ? std::string("null") : JsonString(p.Setting);
        out += ", \"words\": " + JsonString(p.Words) + "}";
    }
    out += problems.empty() ? "]\n" : "\n]\n";
    return out;
}

void Check(App& app, const Request& request, CommandResult& result) {
    const std::string file = kSettingsFile;
    SettingsTable& loaded = app.Settings;
    // The whole file is read, without keeping what lies beyond line 34, so
    // that extra lines are counted.
    const SettingsFileView view = ViewSettingsFile(loaded, app.VersionTag, true);
    if (view.Restored) TellRestored(result);
    std::vector<Problem> problems;
    if (view.Outcome == LoadedDefaults) {
        if (request.Json)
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
        problem.Words =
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
        const std::vector<Problem> values = StoredProblems(loaded, [present](int n) { return n <= present; });
        problems.insert(problems.end(), values.begin(), values.end());
        if (lines > whole)
            problems.push_back({whole + 1, 0, "",
                                std::to_string(lines) + " lines instead of " + std::to_string(whole) +
                                    ": the program reads the first " + std::to_string(whole) +
                                    ", and its next save drops the rest"});
    }
    // A file whose settings cannot be told is no list of problems: a script
    // reads nothing on standard output, as from every other reading option.
    const bool settingsKnown = view.Outcome == LoadedFromFile && view.Matches;
    if (request.Json && settingsKnown) {
        Put(result, ProblemsJson(problems));
    } else if (problems.empty()) {
        Put(result, file + ": no problems found\n");
    } else {
        result.Err += ProblemLines(problems);
    }
    if (!problems.empty()) result.Status = CommandFailed;
}

// The input of --load, opened where the command was typed, before -C
// moves the program: a file named on the command line is named from there.
[[nodiscard]] InputOpening OpenLoadInput(const std::string& from) {
    if (from == "-") return {StandardInput(), ""};
    return OpenInputFile(from);
}

// The input of --load, read a piece at a time into the reader, which stops
// at its limits whatever is still to come; the system's words where the
// input could not be read.
[[nodiscard]] std::optional<std::string> ReadBackup(InputStream& in, BackupReader& reader) {
    // Where the input's size is known (a file, or one given as standard
    // input), a value that grows gets room for the rest at once.
    std::uint64_t coming = in.PlainFileSize().value_or(0);
    std::string piece(kOutPiece, '\0');
    while (reader.Step != BackupStopped) {
        const InputPiece got = in.Read(piece.data(), piece.size());
        reader.Coming = coming;
        if (got.Got > 0) FeedBackup(reader, piece.data(), got.Got);
        coming = coming > got.Got ? coming - got.Got : 0;
        if (got.Failure) return got.Failure;
        if (got.Got < piece.size()) break;
    }
    FinishBackup(reader);
    return std::nullopt;
}

// Stores a backup as --list printed it: every value as given, in one save,
// or nothing when a line is refused.
void Load(App& app, const Request& request, InputOpening& input, CommandResult& result) {
    std::string source;
    if (request.LoadFrom == "-") {
        source = "standard input";
    } else {
        source = "'" + ShownGiven(request.LoadFrom) + "'";
    }
    if (!input.Stream) {
        result.Err += std::string(kProgram) + ": cannot read " + source + ": " + input.Why + "\n";
        result.Status = CommandFailed;
        return;
    }
    if (!ReadTable(app, result, ToChange)) return;
    // The reader starts from the file's values: each slot given is emptied
    // as its name is read, so a big value is never held twice. A refused
    // input saves nothing, so what it leaves in the table does not matter.
    BackupReader reader;
    reader.Values.Slots.swap(app.Settings.Slots);
    std::optional<std::string> failure;
    try {
        failure = ReadBackup(*input.Stream, reader);
    } catch (const std::bad_alloc&) {
        // Nothing is saved, so the values half read go with the reader.
        failure = kOutOfMemory;
    }
    app.Settings.Slots.swap(reader.Values.Slots);
    if (failure) {
        result.Err += std::string(kProgram) + ": cannot read " + source + ": " + *failure + "\n";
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
    const SaveOutcome save = SaveSettings(app.Settings, app.VersionTag, SaveWait{app.SaveWaitLimit, {}});
    if (!save.Saved) {
        NotSaved(result, save.Reason);
        return;
    }
    // Values the screens could not have given are kept, as the backup is the
    // user's own, and named as --check names them.
    const auto given = [&reader](int n) { return reader.LineOf[static_cast<std::size_t>(n)] != 0; };
    result.Err += ProblemLines(StoredProblems(app.Settings, given));
}

}  // namespace

void RunCommandLine(App& app, const std::vector<std::string>& args, CommandResult& result) {
    auto emit = std::move(result.Emit);
    result = CommandResult{};
    result.Emit = std::move(emit);
    app.VersionTag = kVersionTag;
    const Parsed parsed = Parse(args);
    if (parsed.Usage) {
        UsageError(result, *parsed.Usage);
        return;
    }
    const Request& request = parsed.Asked;
    if (request.Help) {
        result.Out += kUsage;
        return;
    }
    if (request.Version) {
        result.Out += std::string(kProgram) + " " + TAVO_VERSION + "\nsettings file version: " + kVersionTag + "\n";
        return;
    }
    std::optional<InputOpening> input;
    if (request.Mode == LoadMode) input = OpenLoadInput(request.LoadFrom);
    if (request.Directory) {
        const DirectoryChange entered = ChangeDirectory(*request.Directory);
        if (!entered.Entered) {
            result.Err += std::string(kProgram) + ": cannot enter the directory '" + ShownGiven(*request.Directory) +
                          "': " + entered.Why + "\n";
            result.Status = CommandUsage;
            return;
        }
    }
    // Nothing a script gives or a file holds may end the program: memory
    // that runs out is a failure like another, said in words.
    try {
        switch (request.Mode) {
            case NoMode: result.FullScreen = true; break;
            case ListMode: List(app, request, result); break;
            case GetMode: Get(app, request, result); break;
            case SetMode: Set(app, request, result); break;
            case ResetMode: Reset(result); break;
            case ReportMode: Report(app, result); break;
            case CheckMode: Check(app, request, result); break;
            case LoadMode: Load(app, request, *input, result); break;
        }
    } catch (const std::bad_alloc&) {
        std::string().swap(result.Out);
        result.Err += std::string(kProgram) + ": " + kOutOfMemory + "\n";
        result.Status = CommandFailed;
    }
}

}  // namespace tavo
