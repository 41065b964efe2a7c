/*
 * Plans the command that runs a DOS program in an emulator, without starting it. PlanEmulatorStart
 * takes the command from the variable, split by SplitCommandWords, or else the default emulator,
 * then checks the directory with UnmountableReason and appends the words of EmulatorArguments. A
 * refusal fills Reason and leaves Argv empty. FindOnPath is a separate search that looks at files
 * through OpenRead and HandleFacts.
 */
#include "devices/emulator.h"

#include "files/files.h"

namespace tavo {

namespace {

// The longest directory name the mount command is given: the emulator ends
// (aborts) on a name of some 240 bytes, so a margin stays below that.
constexpr std::size_t kLongestMount = 200;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The emulator's start-up runs its commands as a batch file, where a per
// cent sign begins a variable: doubled, it stands for itself.
std::string BatchText(const std::string& text) {
    // A directory named 50% comes out as 50%%.
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

std::string Lead(const std::string& file) { return file + " is a DOS program and "; }

}  // namespace

std::optional<std::vector<std::string>> SplitCommandWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    // Kept apart from word being empty, so that a quoted empty string still counts as a word.
    bool inWord = false;
    char quote = '\0';
    for (char c : text) {
        if (quote != '\0') {
            if (c == quote)
                quote = '\0';
            else
                word += c;
        } else if (c == '"' || c == '\'') {
            // A quote may open inside a word and does not end it: a\"b c\"d is the single word ab
            // cd.
            quote = c;
            inWord = true;
        } else if (IsBlank(c)) {
            // In a run of blanks only the first one ends a word; the others add nothing.
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quote != '\0') return std::nullopt;
    // The last word has no blank after it to end it.
    if (inWord) words.push_back(word);
    return words;
}

std::optional<std::string> UnmountableReason(const std::string& dir) {
    for (char c : dir) {
        // The mount command's quotes cannot hold a quote; a line end or
        // another control character would end or change the command.
        if (c == '"') return std::string("its name holds a double quote");
        // Unsigned, so that bytes from 0x80 up, as in UTF-8 names, do not compare as negative and
        // count as control characters.
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7F) return std::string("its name holds a control character");
    }
    // Measured after doubling, as the command will carry it: 101 per cent signs take 202 bytes and
    // are refused.
    if (BatchText(dir).size() > kLongestMount)
        return "its name is longer than " + std::to_string(kLongestMount) + " bytes";
    return std::nullopt;
}

std::vector<std::string> EmulatorArguments(const std::string& dir, const std::string& file) {
    // Each command follows its own -c, and they have to run in this order: the drive must exist
    // before c: selects it, and exit comes after the program.
    return {"-c", "mount c \"" + BatchText(dir) + "\"", "-c", "c:", "-c", file, "-c", "exit"};
}

EmulatorStart PlanEmulatorStart(const EmulatorSystem& system, const std::string& file) {
    EmulatorStart start;
    std::vector<std::string> command;
    if (system.Variable) {
        const auto words = SplitCommandWords(*system.Variable);
        if (!words) {
            start.Reason = Lead(file) + kEmulatorVariable + " cannot be used: a quote in it is not closed";
            return start;
        }
        // Text of blanks alone also splits into no words.
        if (words->empty()) {
            start.Reason = Lead(file) + kEmulatorVariable + " is empty, which turns the DOS emulator off";
            return start;
        }
        command = *words;
    } else {
        // The default emulator and the display matter only when the variable is unset; a command
        // named there is taken without either check.
        if (!system.DefaultFound) {
            start.Reason = Lead(file) + "no DOS emulator is at hand: install DOSBox (" + system.DefaultName +
                           " on the PATH) or name one in " + kEmulatorVariable + " (see the manual)";
            return start;
        }
        if (!system.Display) {
            start.Reason = Lead(file) + system.DefaultName +
                           " has no display (neither DISPLAY nor WAYLAND_DISPLAY is set): leave from a desktop's "
                           "terminal or name another emulator in " +
                           kEmulatorVariable + " (see the manual)";
            return start;
        }
        command = {system.DefaultName};
        // Set for the default only; for a command from the variable it stays empty, and the caller
        // looks for Argv[0].
        start.Program = system.DefaultFound;
    }
    if (const auto why = UnmountableReason(system.Directory)) {
        // The default branch may have set Program already, and a refused start must not carry one.
        start.Program.reset();
        start.Reason = Lead(file) + "the DOS emulator cannot mount its directory \"" + system.Directory +
                       "\" as drive C: " + *why + "; move it to a directory whose name the emulator can take";
        return start;
    }
    // Argv is filled only here, after the last refusal, so an empty Argv means nothing starts.
    start.Argv = command;
    for (auto& word : EmulatorArguments(system.Directory, file)) start.Argv.push_back(std::move(word));
    return start;
}

std::optional<std::string> FindOnPath(const std::string& name, const std::string& pathList, char separator,
                                      bool execBit) {
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = pathList.find(separator, from);
        std::string dir = pathList.substr(from, end == std::string::npos ? std::string::npos : end - from);
        // An empty part comes from a leading, trailing or doubled separator, or from an empty
        // list, which is searched as this one directory.
        if (dir.empty()) dir = ".";
        // A part that already ends in a slash gets no second one: / and dosbox give /dosbox.
        const std::string path = dir + (dir.back() == '/' || dir.back() == '\\' ? "" : "/") + name;
        std::optional<FileFacts> facts;
        if (const FileOpening opening = OpenRead(path); opening.File.IsOpen()) facts = HandleFacts(opening.File.Get());
        // One execute bit is enough, whether owner, group or others hold it. A file that could not
        // be opened has no facts and is passed over.
        if (facts && facts->Regular && (!execBit || (facts->Mode & 0111) != 0)) return path;
        // Tested after the look-up, so the last part is searched too.
        if (end == std::string::npos) return std::nullopt;
        from = end + 1;
    }
}

}  // namespace tavo
