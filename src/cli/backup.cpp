#include "cli/backup.h"

#include <cstring>
#include <optional>

#include "console/cp437.h"
#include "settings/names.h"

namespace tavo {

namespace {

// The largest file the program reads: values that would not fit in it are
// refused before any more of them is held.
constexpr std::uint64_t kLargestValues = std::uint64_t{64} << 20;

// A value this long is likely to go on: it gets room for the rest at once.
constexpr std::size_t kLongValue = std::size_t{64} << 10;

const char* const kHex = "0123456789abcdef";

bool PlainAscii(unsigned char byte) { return byte >= 32 && byte < 127; }

void AppendEscaped(std::string& out, char32_t code) {
    switch (code) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        default: break;
    }
    if (code < 32 || code == 127) {
        out += "\\u00";
        out += kHex[code >> 4];
        out += kHex[code & 15];
        return;
    }
    AppendUtf8(out, code);
}

// The next step of the reading; a reading that has stopped stays stopped,
// whatever the piece in hand would lead to.
void Go(BackupReader& r, BackupStep next) {
    if (r.Step != BackupStopped) r.Step = next;
}

void Refuse(BackupReader& r, std::uint64_t line, const std::string& words) {
    if (r.Refusals.size() >= kMostRefusals) return;
    r.Refusals.push_back({line, words});
    if (r.Refusals.size() == kMostRefusals) {
        r.Refusals.push_back({0, "too many lines refused: the rest was not read"});
        r.Step = BackupStopped;
    }
}

// The input cannot be followed any further.
void Stop(BackupReader& r, const std::string& words) {
    Refuse(r, r.Line, words);
    r.Step = BackupStopped;
}

// Gives up the current value: its slot keeps nothing of it.
void RefuseValue(BackupReader& r, const std::string& words) {
    if (!r.ValueRefused) Refuse(r, r.PairLine, SettingName(r.Slot) + ": " + words);
    r.ValueRefused = true;
    if (r.Slot != 0) {
        r.Stored -= r.Values[r.Slot].size();
        std::string().swap(r.Values[r.Slot]);
    }
    r.Slot = 0;
}

// The name just read: the slot it gives, or a refusal.
void TakeName(BackupReader& r) {
    r.Slot = 0;
    r.ValueRefused = true;  // until the name is known
    const std::string shown = ShownGiven(r.Name);
    if (r.NameTooLong) {
        Refuse(r, r.PairLine, "\"" + shown + "...\" is no setting's name");
        return;
    }
    const std::optional<Slot> found = FindSetting(r.Name);
    if (!found) {
        Refuse(r, r.PairLine,
               r.Json ? "\"" + shown + "\" is no setting's name"
                      : "not Name=value of a setting: \"" + shown + "\" is no setting's name");
        return;
    }
    const int slot = *found;
    if (r.LineOf[static_cast<std::size_t>(slot)] != 0) {
        Refuse(r, r.PairLine,
               SettingName(slot) + " is given twice (first on line " +
                   std::to_string(r.LineOf[static_cast<std::size_t>(slot)]) + ")");
        return;
    }
    r.LineOf[static_cast<std::size_t>(slot)] = r.PairLine;
    r.Slot = slot;
    r.ValueRefused = false;
    std::string().swap(r.Values[slot]);
}

// Room in the current value for size more bytes, and for all the input
// still to come where that is known.
void Room(BackupReader& r, std::size_t size) {
    std::string& value = r.Values[r.Slot];
    if (value.capacity() >= value.size() + size) return;
    // Short values grow as strings do; only a long one is given the rest.
    if (value.size() + size < kLongValue) return;
    std::uint64_t need = value.size() + (r.Coming > size ? r.Coming : size);
    if (need > kLargestValues) need = kLargestValues;
    if (need > value.size() + size) value.reserve(static_cast<std::size_t>(need));
}

// One character of a value, as Unicode.
void TakeCharacter(BackupReader& r, char32_t code) {
    if (r.Slot == 0) return;
    if (code < 32 || code == 127) {
        RefuseValue(r, "a control character, which --list writes as its glyph");
        return;
    }
    const std::optional<std::uint8_t> found = UnicodeToCp437(code);
    if (!found) {
        std::string character;
        AppendUtf8(character, code);
        const std::string shown = ShownGiven(character);
        RefuseValue(r, "\"" + shown + "\" is no character of code page 437");
        return;
    }
    const std::uint8_t byte = *found;
    // The glyphs of CR and LF stand for line ends, which no line of the
    // settings file can hold.
    if (byte == '\r' || byte == '\n') {
        std::string glyph;
        AppendUtf8(glyph, code);
        RefuseValue(r, "\"" + glyph + "\" stands for a line end, which no setting can hold");
        return;
    }
    if (r.Stored >= kLargestValues) {
        RefuseValue(r, "the values would make TAVO.CNF larger than the 64 MiB the program reads");
        r.Step = BackupStopped;
        return;
    }
    Room(r, 1);
    r.Values[r.Slot] += static_cast<char>(byte);
    ++r.Stored;
}

// A run of printable ASCII, which is its own CP437.
void TakeAscii(BackupReader& r, const char* data, std::size_t size) {
    if (r.Slot == 0) return;
    if (r.Stored + size > kLargestValues) {
        RefuseValue(r, "the values would make TAVO.CNF larger than the 64 MiB the program reads");
        r.Step = BackupStopped;
        return;
    }
    Room(r, size);
    r.Values[r.Slot].append(data, size);
    r.Stored += size;
}

// A character cut short is malformed, like a wrong one.
void Malformed(BackupReader& r) {
    r.Pending.clear();
    r.PendingNeed = 0;
    if (r.Slot != 0 || !r.ValueRefused) RefuseValue(r, "the value is not valid UTF-8");
}

// A byte of a value at or above 0x80: part of a UTF-8 character.
void TakeUtf8Byte(BackupReader& r, unsigned char byte) {
    if (r.PendingNeed == 0) {
        const std::size_t need = (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : (byte & 0xF8) == 0xF0 ? 4 : 0;
        if (need == 0) {
            Malformed(r);
            return;
        }
        r.Pending.assign(1, static_cast<char>(byte));
        r.PendingNeed = need;
        return;
    }
    if ((byte & 0xC0) != 0x80) {
        Malformed(r);
        return;
    }
    r.Pending += static_cast<char>(byte);
    if (r.Pending.size() < r.PendingNeed) return;
    const char32_t code = DecodeUtf8(r.Pending, 0).Code;
    const bool real = code != 0xFFFD || r.Pending == "\xEF\xBF\xBD";
    r.Pending.clear();
    r.PendingNeed = 0;
    if (!real) {
        Malformed(r);
        return;
    }
    TakeCharacter(r, code);
}

// A JSON name's byte, kept for the look-up.
void NameByte(BackupReader& r, char c) {
    if (r.Name.size() >= kLongestName)
        r.NameTooLong = true;
    else
        r.Name += c;
}

void NameCode(BackupReader& r, char32_t code) {
    std::string utf8;
    AppendUtf8(utf8, code);
    for (const char c : utf8) NameByte(r, c);
}

// The line end of a Name=value line.
void EndTextLine(BackupReader& r) {
    if (r.Step == BackupName) {
        const std::string shown = ShownGiven(r.Name);
        Refuse(r, r.Line,
               r.Name.empty() ? std::string("not Name=value of a setting: the line is empty")
                              : "not Name=value of a setting: \"" + shown + (r.NameTooLong ? "...\"" : "\""));
    } else if (r.Step == BackupValue && r.PendingNeed != 0) {
        Malformed(r);
    }
    if (r.Step == BackupStopped) return;
    ++r.Line;
    Go(r, BackupName);
    r.Name.clear();
    r.NameTooLong = false;
    r.Slot = 0;
    r.ValueRefused = false;
    r.SawCr = false;
}

// Name=value lines: what follows from data[i] on.
std::size_t FeedText(BackupReader& r, const char* data, std::size_t size, std::size_t i) {
    while (i < size && r.Step != BackupStopped) {
        const auto byte = static_cast<unsigned char>(data[i]);
        if (r.SawCr) {
            r.SawCr = false;
            if (byte == '\n') {
                EndTextLine(r);
                ++i;
                continue;
            }
            // A CR that ends no line is a control character of the value
            // (or of the name, which no setting has).
            if (r.Step == BackupValue)
                RefuseValue(r, "a control character, which --list writes as its glyph");
            else if (r.Step == BackupName)
                NameByte(r, '\r');
        }
        if (r.Step == BackupSkipLine) {
            const void* lf = std::memchr(data + i, '\n', size - i);
            if (lf == nullptr) return size;
            i = static_cast<std::size_t>(static_cast<const char*>(lf) - data);
            Go(r, BackupValue);  // the line end below is the refused line's
        }
        if (data[i] == '\n') {
            EndTextLine(r);
            ++i;
            continue;
        }
        if (byte == '\r') {
            r.SawCr = true;
            ++i;
            continue;
        }
        if (r.Step == BackupName) {
            if (byte == '=') {
                r.PairLine = r.Line;
                TakeName(r);
                Go(r, BackupValue);
                if (r.Slot == 0) Go(r, BackupSkipLine);
            } else {
                NameByte(r, static_cast<char>(byte));
            }
            ++i;
            continue;
        }
        // The value.
        if (r.PendingNeed == 0 && PlainAscii(byte)) {
            const std::size_t run = PlainAsciiRun(data + i, size - i);
            TakeAscii(r, data + i, run);
            i += run;
            continue;
        }
        if (byte >= 0x80) {
            TakeUtf8Byte(r, byte);
        } else {
            if (r.PendingNeed != 0) Malformed(r);
            TakeCharacter(r, byte);
        }
        if (r.ValueRefused && r.Step == BackupValue) Go(r, BackupSkipLine);
        ++i;
    }
    return i;
}

bool JsonBlank(unsigned char byte) { return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n'; }

// A character of a JSON string, name or value.
void JsonCode(BackupReader& r, char32_t code) {
    if (r.Step == BackupJsonName)
        NameCode(r, code);
    else
        TakeCharacter(r, code);
}

void JsonUtf8Byte(BackupReader& r, unsigned char byte) {
    if (r.Step == BackupJsonName) {
        NameByte(r, static_cast<char>(byte));
        return;
    }
    TakeUtf8Byte(r, byte);
}

// The end of a \u escape: a character, or one half of a surrogate pair.
void TakeEscapedCode(BackupReader& r, char32_t code) {
    const bool high = code >= 0xD800 && code < 0xDC00;
    const bool low = code >= 0xDC00 && code < 0xE000;
    if (r.HighSurrogate != 0) {
        const char32_t first = r.HighSurrogate;
        r.HighSurrogate = 0;
        if (low) {
            JsonCode(r, 0x10000 + ((first - 0xD800) << 10) + (code - 0xDC00));
            return;
        }
        if (r.Step == BackupJsonValue) RefuseValue(r, "the value is not valid UTF-16");
    }
    if (high) {
        r.HighSurrogate = code;
        return;
    }
    if (low) {
        if (r.Step == BackupJsonValue) RefuseValue(r, "the value is not valid UTF-16");
        return;
    }
    JsonCode(r, code);
}

// A byte inside the quotes of a JSON name or value.
void JsonStringByte(BackupReader& r, unsigned char byte) {
    if (r.Escape == 1) {
        r.Escape = 0;
        char32_t code = 0;
        switch (byte) {
            case '"': code = '"'; break;
            case '\\': code = '\\'; break;
            case '/': code = '/'; break;
            case 'b': code = 8; break;
            case 'f': code = 12; break;
            case 'n': code = '\n'; break;
            case 'r': code = '\r'; break;
            case 't': code = '\t'; break;
            case 'u':
                r.Escape = 2;
                r.Escaped = 0;
                return;
            default: Stop(r, "not the JSON form of --list: a \"\\\" starts no escape"); return;
        }
        if (r.HighSurrogate != 0) {
            r.HighSurrogate = 0;
            if (r.Step == BackupJsonValue) RefuseValue(r, "the value is not valid UTF-16");
        }
        JsonCode(r, code);
        return;
    }
    if (r.Escape >= 2) {
        int digit = -1;
        if (byte >= '0' && byte <= '9') digit = byte - '0';
        if (byte >= 'a' && byte <= 'f') digit = byte - 'a' + 10;
        if (byte >= 'A' && byte <= 'F') digit = byte - 'A' + 10;
        if (digit < 0) {
            Stop(r, "not the JSON form of --list: \"\\u\" needs four hex digits");
            return;
        }
        r.Escaped = r.Escaped * 16 + static_cast<char32_t>(digit);
        if (++r.Escape < 6) return;
        r.Escape = 0;
        TakeEscapedCode(r, r.Escaped);
        return;
    }
    if (r.HighSurrogate != 0 && byte != '\\') {
        r.HighSurrogate = 0;
        if (r.Step == BackupJsonValue) RefuseValue(r, "the value is not valid UTF-16");
    }
    if (byte == '\\') {
        if (r.PendingNeed != 0) Malformed(r);
        r.Escape = 1;
        return;
    }
    if (byte < 32) {
        Stop(r, "not the JSON form of --list: a control character inside a string");
        return;
    }
    if (byte >= 0x80) {
        JsonUtf8Byte(r, byte);
        return;
    }
    if (r.PendingNeed != 0) {
        if (r.Step == BackupJsonName) {
            r.Pending.clear();
            r.PendingNeed = 0;
        } else {
            Malformed(r);
        }
    }
    JsonCode(r, byte);
}

// The closing quote of a JSON string.
void EndJsonString(BackupReader& r) {
    r.InString = false;
    if (r.HighSurrogate != 0 || r.PendingNeed != 0) {
        r.HighSurrogate = 0;
        if (r.Step == BackupJsonValue) Malformed(r);
        r.Pending.clear();
        r.PendingNeed = 0;
    }
    if (r.Step == BackupJsonName) {
        TakeName(r);
        Go(r, BackupJsonColon);
    } else {
        Go(r, BackupJsonNext);
        r.Slot = 0;
    }
}

// The JSON form: what follows from data[i] on.
std::size_t FeedJson(BackupReader& r, const char* data, std::size_t size, std::size_t i) {
    JsonRunFinder runs;
    runs.Data = data;
    runs.Size = size;
    while (i < size && r.Step != BackupStopped) {
        const auto byte = static_cast<unsigned char>(data[i]);
        if (byte == '\n') ++r.Line;
        if (r.InString) {
            if (byte == '"' && r.Escape == 0) {
                EndJsonString(r);
                ++i;
                continue;
            }
            // A run of plain characters of a value, its own CP437.
            if (r.Step == BackupJsonValue && r.Escape == 0 && r.PendingNeed == 0 && r.HighSurrogate == 0 &&
                PlainAscii(byte) && byte != '\\' && byte != '"') {
                const std::size_t run = JsonRunAt(runs, i);
                TakeAscii(r, data + i, run);
                i += run;
                continue;
            }
            JsonStringByte(r, byte);
            ++i;
            continue;
        }
        ++i;
        if (JsonBlank(byte)) continue;
        switch (r.Step) {
            case BackupJsonName:
                if (byte == '"') {
                    r.InString = true;
                    r.PairLine = r.Line;
                    r.Name.clear();
                    r.NameTooLong = false;
                } else if (byte == '}' && !r.AfterComma) {
                    Go(r, BackupJsonEnd);
                } else {
                    Stop(r, "not the JSON form of --list: a setting's name in quotes was expected");
                }
                break;
            case BackupJsonColon:
                if (byte == ':')
                    Go(r, BackupJsonValue);
                else
                    Stop(r, "not the JSON form of --list: \":\" was expected after the name");
                break;
            case BackupJsonValue:
                if (byte == '"') {
                    r.InString = true;
                } else {
                    Stop(r, "not the JSON form of --list: a value in quotes was expected");
                }
                break;
            case BackupJsonNext:
                if (byte == ',') {
                    r.AfterComma = true;
                    Go(r, BackupJsonName);
                } else if (byte == '}') {
                    Go(r, BackupJsonEnd);
                } else {
                    Stop(r, "not the JSON form of --list: \",\" or \"}\" was expected");
                }
                break;
            default: Stop(r, "not the JSON form of --list: nothing may follow the object"); break;
        }
        if (r.Step == BackupJsonName && byte == '"') r.AfterComma = false;
    }
    return i;
}

}  // namespace

std::size_t JsonRunAt(JsonRunFinder& f, std::size_t at) {
    auto next = [&f, at](char c, std::size_t& found) {
        const void* p = std::memchr(f.Data + at, c, f.Size - at);
        found = p ? static_cast<std::size_t>(static_cast<const char*>(p) - f.Data) : f.Size;
    };
    if (!f.Started || f.PlainEnd <= at) f.PlainEnd = at + PlainAsciiRun(f.Data + at, f.Size - at);
    if (!f.Started || f.Quote < at) next('"', f.Quote);
    if (!f.Started || f.Slash < at) next('\\', f.Slash);
    f.Started = true;
    std::size_t end = f.PlainEnd;
    if (f.Quote < end) end = f.Quote;
    if (f.Slash < end) end = f.Slash;
    return end - at;
}

void AppendJsonCp437(std::string& out, const char* data, std::size_t size) {
    JsonRunFinder runs;
    runs.Data = data;
    runs.Size = size;
    for (std::size_t at = 0; at < size;) {
        const std::size_t run = JsonRunAt(runs, at);
        if (run > 0) {
            out.append(data + at, run);
            at += run;
            continue;
        }
        AppendEscaped(out, Cp437ToUnicode(static_cast<std::uint8_t>(data[at])));
        ++at;
    }
}

std::string JsonString(const std::string& utf8) {
    std::string out = "\"";
    for (std::size_t at = 0; at < utf8.size();) {
        const Utf8Char c = DecodeWholeUtf8(utf8, at);
        AppendEscaped(out, c.Code);
        at += c.Used;
    }
    out += '"';
    return out;
}

void FeedBackup(BackupReader& r, const char* data, std::size_t size) {
    // An input without end is not read to its end: what lies past the
    // largest file the program reads is refused unread.
    const std::uint64_t room = r.LargestInput > r.Taken ? r.LargestInput - r.Taken : 0;
    if (size > room) {
        if (room > 0) FeedBackup(r, data, static_cast<std::size_t>(room));
        if (r.Step != BackupStopped)
            Refuse(r, 0, "the input is larger than the 64 MiB the program reads: the rest was not read");
        r.Step = BackupStopped;
        return;
    }
    r.Taken += size;
    std::size_t i = 0;
    while (r.Step == BackupAtStart && i < size) {
        const auto byte = static_cast<unsigned char>(data[i]);
        // A byte-order mark, as some editors write one, is passed over.
        if (!r.BlankStart && r.BomSeen < 3 && byte == static_cast<unsigned char>("\xEF\xBB\xBF"[r.BomSeen])) {
            ++r.BomSeen;
            ++i;
            continue;
        }
        if (r.BomSeen != 0 && r.BomSeen < 3) {
            Stop(r, "not Name=value of a setting: the input does not start with valid UTF-8");
            return;
        }
        if (JsonBlank(byte)) {
            r.BlankStart = true;
            if (byte == '\n') ++r.Line;
            ++i;
            continue;
        }
        if (byte == '{') {
            r.Json = true;
            Go(r, BackupJsonName);
            ++i;
            break;
        }
        // Name=value lines start at once; blanks before them belong to no
        // setting.
        if (r.BlankStart) Refuse(r, 1, "not Name=value of a setting: the input starts with blanks or empty lines");
        Go(r, BackupName);
    }
    if (r.Json)
        FeedJson(r, data, size, i);
    else if (r.Step != BackupAtStart)
        FeedText(r, data, size, i);
}

void FinishBackup(BackupReader& r) {
    if (r.Step == BackupAtStart) {
        Refuse(r, 0, r.BlankStart || r.BomSeen != 0 ? "the input holds no settings" : "the input is empty");
        return;
    }
    if (r.Step != BackupStopped) {
        if (r.Json) {
            if (r.Step != BackupJsonEnd) Stop(r, "the input ends before the JSON object does: it was cut short");
        } else if (r.SawCr || r.Step == BackupValue || r.Step == BackupSkipLine ||
                   (r.Step == BackupName && (!r.Name.empty() || r.NameTooLong))) {
            // --list ends every line: a last line without its end was cut.
            if (r.Step != BackupSkipLine) {
                Refuse(r, r.Line, "the input ends inside this line: it was cut short");
                if (r.Slot != 0) {
                    r.Stored -= r.Values[r.Slot].size();
                    std::string().swap(r.Values[r.Slot]);
                }
            }
        }
    }
    // The heading characters come together or not at all.
    int given = 0;
    std::uint64_t first = 0;
    std::string names;
    for (int n = LineChar; n <= RightFiller; ++n) {
        const std::uint64_t at = r.LineOf[static_cast<std::size_t>(n)];
        if (at == 0) continue;
        ++given;
        if (first == 0 || at < first) first = at;
        names += (names.empty() ? "" : " and ") + SettingName(n);
    }
    if (given > 0 && given < 3)
        Refuse(r, first,
               "LineChar, LeftFiller and RightFiller are loaded together, and only " + names +
                   (given == 1 ? " is" : " are") + " given");
    bool any = false;
    for (std::size_t n = 1; n <= kSlots; ++n) any = any || r.LineOf[n] != 0;
    if (!any && r.Refusals.empty()) Refuse(r, 0, "the input holds no settings");
}

// A given UTF-8 text as a message may show it: control characters as their
// glyphs, so that none reaches the terminal raw.
std::string ShownGiven(const std::string& utf8) {
    std::string shown;
    for (std::size_t at = 0; at < utf8.size();) {
        const Utf8Char c = DecodeWholeUtf8(utf8, at);
        char32_t code = c.Code;
        if (code < 32 || code == 127) code = Cp437ToUnicode(static_cast<std::uint8_t>(code));
        if (code >= 0x80 && code < 0xA0) code = 0xFFFD;
        AppendUtf8(shown, code);
        at += c.Used;
    }
    return shown;
}

}  // namespace tavo
