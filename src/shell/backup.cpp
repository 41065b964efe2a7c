#include "shell/backup.h"

#include <cstring>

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
    if (r.step != BackupStopped) r.step = next;
}

void Refuse(BackupReader& r, std::uint64_t line, const std::string& words) {
    if (r.Refusals.size() >= kMostRefusals) return;
    r.Refusals.push_back({line, words});
    if (r.Refusals.size() == kMostRefusals) {
        r.Refusals.push_back({0, "too many lines refused: the rest was not read"});
        r.step = BackupStopped;
    }
}

// The input cannot be followed any further.
void Stop(BackupReader& r, const std::string& words) {
    Refuse(r, r.line, words);
    r.step = BackupStopped;
}

// Gives up the current value: its slot keeps nothing of it.
void RefuseValue(BackupReader& r, const std::string& words) {
    if (!r.valueRefused) Refuse(r, r.pairLine, SettingName(r.slot) + ": " + words);
    r.valueRefused = true;
    if (r.slot != 0) {
        // Gives the bytes back to the 64 MiB budget that all values share. The sum is right only
        // because TakeName emptied the slot, so that whatever it holds was counted in stored.
        r.stored -= r.Values[r.slot].size();
        // Swapping with an empty string lets go of the memory too, which clear() need not do; a
        // long value may have reserved megabytes.
        std::string().swap(r.Values[r.slot]);
    }
    r.slot = 0;
}

// The name just read: the slot it gives, or a refusal.
void TakeName(BackupReader& r) {
    r.slot = 0;
    r.valueRefused = true;  // until the name is known
    std::string shown;
    ShownGiven(r.name, shown);
    if (r.nameTooLong) {
        Refuse(r, r.pairLine, "\"" + shown + "...\" is no setting's name");
        return;
    }
    int slot = 0;
    bool found = false;
    FindSetting(r.name, slot, found);
    if (!found) {
        Refuse(r, r.pairLine,
               r.Json ? "\"" + shown + "\" is no setting's name"
                      : "not Name=value of a setting: \"" + shown + "\" is no setting's name");
        return;
    }
    // The first value stays and the second is dropped. A slot whose value was refused counts as
    // given too, since its line is noted before the value is read.
    if (r.LineOf[static_cast<std::size_t>(slot)] != 0) {
        Refuse(r, r.pairLine,
               SettingName(slot) + " is given twice (first on line " +
                   std::to_string(r.LineOf[static_cast<std::size_t>(slot)]) + ")");
        return;
    }
    r.LineOf[static_cast<std::size_t>(slot)] = r.pairLine;
    r.slot = slot;
    r.valueRefused = false;
    std::string().swap(r.Values[slot]);
}

// Room in the current value for size more bytes, and for all the input
// still to come where that is known.
void Room(BackupReader& r, std::size_t size) {
    std::string& value = r.Values[r.slot];
    if (value.capacity() >= value.size() + size) return;
    // Short values grow as strings do; only a long one is given the rest.
    if (value.size() + size < kLongValue) return;
    // Coming includes the piece now read, so the greater of Coming and size is taken as what may
    // follow. With 65,535 bytes held, size 1 and Coming 1,000,000, need is 1,065,535 and one
    // reserve covers the value; with Coming 0 nothing is reserved and the string grows by itself.
    std::uint64_t need = value.size() + (r.Coming > size ? r.Coming : size);
    if (need > kLargestValues) need = kLargestValues;
    if (need > value.size() + size) value.reserve(static_cast<std::size_t>(need));
}

// One character of a value, as Unicode.
void TakeCharacter(BackupReader& r, char32_t code) {
    // Characters of refused and unknown settings come here as well, because a JSON value must be
    // followed to its closing quote.
    if (r.slot == 0) return;
    if (code < 32 || code == 127) {
        RefuseValue(r, "a control character, which --list writes as its glyph");
        return;
    }
    // The glyph of a low byte maps back to that byte, so byte may be below 32 from here on
    // although code is not; raw control characters were refused above.
    std::uint8_t byte = 0;
    bool found = false;
    UnicodeToCp437(code, byte, found);
    if (!found) {
        std::string character;
        AppendUtf8(character, code);
        std::string shown;
        ShownGiven(character, shown);
        RefuseValue(r, "\"" + shown + "\" is no character of code page 437");
        return;
    }
    // The glyphs of CR and LF stand for line ends, which no line of the
    // settings file can hold.
    if (byte == '\r' || byte == '\n') {
        std::string glyph;
        AppendUtf8(glyph, code);
        RefuseValue(r, "\"" + glyph + "\" stands for a line end, which no setting can hold");
        return;
    }
    // The count runs over all values together. This test looks at what is held already, TakeAscii
    // at the sum with its run, so in both exactly 67,108,864 bytes fit and one more is refused.
    if (r.stored >= kLargestValues) {
        RefuseValue(r, "the values would make TAVO.CNF larger than the 64 MiB the program reads");
        r.step = BackupStopped;
        return;
    }
    Room(r, 1);
    r.Values[r.slot] += static_cast<char>(byte);
    ++r.stored;
}

// A run of printable ASCII, which is its own CP437.
void TakeAscii(BackupReader& r, const char* data, std::size_t size) {
    if (r.slot == 0) return;
    if (r.stored + size > kLargestValues) {
        RefuseValue(r, "the values would make TAVO.CNF larger than the 64 MiB the program reads");
        r.step = BackupStopped;
        return;
    }
    Room(r, size);
    r.Values[r.slot].append(data, size);
    r.stored += size;
}

// A character cut short is malformed, like a wrong one.
void Malformed(BackupReader& r) {
    r.pending.clear();
    r.pendingNeed = 0;
    if (r.slot != 0 || !r.valueRefused) RefuseValue(r, "the value is not valid UTF-8");
}

// A byte of a value at or above 0x80: part of a UTF-8 character.
void TakeUtf8Byte(BackupReader& r, unsigned char byte) {
    if (r.pendingNeed == 0) {
        // The top bits of the first byte give the length: 0xC3 needs 2 bytes, 0xE2 needs 3 and
        // 0xF0 needs 4. A continuation byte such as 0x96 gives 0, for it cannot start a character.
        const std::size_t need = (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : (byte & 0xF8) == 0xF0 ? 4 : 0;
        if (need == 0) {
            Malformed(r);
            return;
        }
        r.pending.assign(1, static_cast<char>(byte));
        r.pendingNeed = need;
        return;
    }
    if ((byte & 0xC0) != 0x80) {
        Malformed(r);
        return;
    }
    r.pending += static_cast<char>(byte);
    // The rest may come with a later piece, so the bytes wait in pending: E2 and 96 are kept until
    // 88 completes U+2588.
    if (r.pending.size() < r.pendingNeed) return;
    char32_t code = 0;
    std::size_t used = 0;
    DecodeUtf8(r.pending, 0, code, used);
    // 0xFFFD is taken as the decoder's sign for a bad character, except where the bytes are EF BF
    // BD, the proper UTF-8 of U+FFFD itself. That one goes on to TakeCharacter like any other.
    const bool real = code != 0xFFFD || r.pending == "\xEF\xBF\xBD";
    r.pending.clear();
    r.pendingNeed = 0;
    if (!real) {
        Malformed(r);
        return;
    }
    TakeCharacter(r, code);
}

// A JSON name's byte, kept for the look-up.
void NameByte(BackupReader& r, char c) {
    // Bytes past the 64th are dropped and only the flag remembers them, so a huge name takes no
    // memory.
    if (r.name.size() >= kLongestName)
        r.nameTooLong = true;
    else
        r.name += c;
}

void NameCode(BackupReader& r, char32_t code) {
    std::string utf8;
    AppendUtf8(utf8, code);
    for (const char c : utf8) NameByte(r, c);
}

// The line end of a Name=value line.
void EndTextLine(BackupReader& r) {
    if (r.step == BackupName) {
        std::string shown;
        ShownGiven(r.name, shown);
        Refuse(r, r.line,
               r.name.empty() ? std::string("not Name=value of a setting: the line is empty")
                              : "not Name=value of a setting: \"" + shown + (r.nameTooLong ? "...\"" : "\""));
    } else if (r.step == BackupValue && r.pendingNeed != 0) {
        Malformed(r);
    }
    if (r.step == BackupStopped) return;
    ++r.line;
    Go(r, BackupName);
    r.name.clear();
    r.nameTooLong = false;
    r.slot = 0;
    r.valueRefused = false;
    r.sawCr = false;
}

// Name=value lines: what follows from data[i] on.
std::size_t FeedText(BackupReader& r, const char* data, std::size_t size, std::size_t i) {
    while (i < size && r.step != BackupStopped) {
        const auto byte = static_cast<unsigned char>(data[i]);
        if (r.sawCr) {
            r.sawCr = false;
            if (byte == '\n') {
                EndTextLine(r);
                ++i;
                continue;
            }
            // A CR that ends no line is a control character of the value
            // (or of the name, which no setting has).
            if (r.step == BackupValue)
                RefuseValue(r, "a control character, which --list writes as its glyph");
            else if (r.step == BackupName)
                NameByte(r, '\r');
        }
        if (r.step == BackupSkipLine) {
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
            r.sawCr = true;
            ++i;
            continue;
        }
        if (r.step == BackupName) {
            if (byte == '=') {
                r.pairLine = r.line;
                TakeName(r);
                Go(r, BackupValue);
                if (r.slot == 0) Go(r, BackupSkipLine);
            } else {
                NameByte(r, static_cast<char>(byte));
            }
            ++i;
            continue;
        }
        // The value.
        if (r.pendingNeed == 0 && PlainAscii(byte)) {
            const std::size_t run = PlainAsciiRun(data + i, size - i);
            TakeAscii(r, data + i, run);
            i += run;
            continue;
        }
        if (byte >= 0x80) {
            TakeUtf8Byte(r, byte);
        } else {
            if (r.pendingNeed != 0) Malformed(r);
            TakeCharacter(r, byte);
        }
        if (r.valueRefused && r.step == BackupValue) Go(r, BackupSkipLine);
        ++i;
    }
    return i;
}

bool JsonBlank(unsigned char byte) { return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n'; }

// A character of a JSON string, name or value.
void JsonCode(BackupReader& r, char32_t code) {
    if (r.step == BackupJsonName)
        NameCode(r, code);
    else
        TakeCharacter(r, code);
}

void JsonUtf8Byte(BackupReader& r, unsigned char byte) {
    if (r.step == BackupJsonName) {
        NameByte(r, static_cast<char>(byte));
        return;
    }
    TakeUtf8Byte(r, byte);
}

// The end of a \u escape: a character, or one half of a surrogate pair.
void TakeEscapedCode(BackupReader& r, char32_t code) {
    const bool high = code >= 0xD800 && code < 0xDC00;
    const bool low = code >= 0xDC00 && code < 0xE000;
    if (r.highSurrogate != 0) {
        const char32_t first = r.highSurrogate;
        r.highSurrogate = 0;
        if (low) {
            JsonCode(r, 0x10000 + ((first - 0xD800) << 10) + (code - 0xDC00));
            return;
        }
        if (r.step == BackupJsonValue) RefuseValue(r, "the value is not valid UTF-16");
    }
    if (high) {
        r.highSurrogate = code;
        return;
    }
    if (low) {
        if (r.step == BackupJsonValue) RefuseValue(r, "the value is not valid UTF-16");
        return;
    }
    JsonCode(r, code);
}

// A byte inside the quotes of a JSON name or value.
void JsonStringByte(BackupReader& r, unsigned char byte) {
    if (r.escape == 1) {
        r.escape = 0;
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
                r.escape = 2;
                r.escaped = 0;
                return;
            default: Stop(r, "not the JSON form of --list: a \"\\\" starts no escape"); return;
        }
        if (r.highSurrogate != 0) {
            r.highSurrogate = 0;
            if (r.step == BackupJsonValue) RefuseValue(r, "the value is not valid UTF-16");
        }
        JsonCode(r, code);
        return;
    }
    if (r.escape >= 2) {
        int digit = -1;
        if (byte >= '0' && byte <= '9') digit = byte - '0';
        if (byte >= 'a' && byte <= 'f') digit = byte - 'a' + 10;
        if (byte >= 'A' && byte <= 'F') digit = byte - 'A' + 10;
        if (digit < 0) {
            Stop(r, "not the JSON form of --list: \"\\u\" needs four hex digits");
            return;
        }
        r.escaped = r.escaped * 16 + static_cast<char32_t>(digit);
        if (++r.escape < 6) return;
        r.escape = 0;
        TakeEscapedCode(r, r.escaped);
        return;
    }
    if (r.highSurrogate != 0 && byte != '\\') {
        r.highSurrogate = 0;
        if (r.step == BackupJsonValue) RefuseValue(r, "the value is not valid UTF-16");
    }
    if (byte == '\\') {
        if (r.pendingNeed != 0) Malformed(r);
        r.escape = 1;
        return;
    }
    // JSON allows no raw control character in a string, line ends included, so this ends the whole
    // reading instead of refusing one value.
    if (byte < 32) {
        Stop(r, "not the JSON form of --list: a control character inside a string");
        return;
    }
    if (byte >= 0x80) {
        JsonUtf8Byte(r, byte);
        return;
    }
    if (r.pendingNeed != 0) {
        if (r.step == BackupJsonName) {
            r.pending.clear();
            r.pendingNeed = 0;
        } else {
            Malformed(r);
        }
    }
    JsonCode(r, byte);
}

// The closing quote of a JSON string.
void EndJsonString(BackupReader& r) {
    r.inString = false;
    if (r.highSurrogate != 0 || r.pendingNeed != 0) {
        r.highSurrogate = 0;
        if (r.step == BackupJsonValue) Malformed(r);
        r.pending.clear();
        r.pendingNeed = 0;
    }
    if (r.step == BackupJsonName) {
        TakeName(r);
        Go(r, BackupJsonColon);
    } else {
        Go(r, BackupJsonNext);
        r.slot = 0;
    }
}

// The JSON form: what follows from data[i] on.
std::size_t FeedJson(BackupReader& r, const char* data, std::size_t size, std::size_t i) {
    JsonRunFinder runs;
    runs.data = data;
    runs.size = size;
    while (i < size && r.step != BackupStopped) {
        const auto byte = static_cast<unsigned char>(data[i]);
        if (byte == '\n') ++r.line;
        if (r.inString) {
            if (byte == '"' && r.escape == 0) {
                EndJsonString(r);
                ++i;
                continue;
            }
            // A run of plain characters of a value, its own CP437.
            if (r.step == BackupJsonValue && r.escape == 0 && r.pendingNeed == 0 && r.highSurrogate == 0 &&
                PlainAscii(byte) && byte != '\\' && byte != '"') {
                std::size_t run = 0;
                JsonRunAt(runs, i, run);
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
        switch (r.step) {
            case BackupJsonName:
                if (byte == '"') {
                    r.inString = true;
                    r.pairLine = r.line;
                    r.name.clear();
                    r.nameTooLong = false;
                } else if (byte == '}' && !r.afterComma) {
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
                    r.inString = true;
                } else {
                    Stop(r, "not the JSON form of --list: a value in quotes was expected");
                }
                break;
            case BackupJsonNext:
                if (byte == ',') {
                    r.afterComma = true;
                    Go(r, BackupJsonName);
                } else if (byte == '}') {
                    Go(r, BackupJsonEnd);
                } else {
                    Stop(r, "not the JSON form of --list: \",\" or \"}\" was expected");
                }
                break;
            default: Stop(r, "not the JSON form of --list: nothing may follow the object"); break;
        }
        if (r.step == BackupJsonName && byte == '"') r.afterComma = false;
    }
    return i;
}

}  // namespace

// Keeps the places found by earlier calls and searches again only for those that at has passed. In
// ab"cd the first call finds the quote at 2 and no backslash, so slash and plainEnd are both 5 and
// run is 2. At 2 the run is 0, and at 3 only the quote is sought again, giving 5 and a run of 2.
// data and size must not change between calls.
void JsonRunAt(JsonRunFinder& f, std::size_t at, std::size_t& run) {
    auto next = [&f, at](char c, std::size_t& found) {
        const void* p = std::memchr(f.data + at, c, f.size - at);
        found = p ? static_cast<std::size_t>(static_cast<const char*>(p) - f.data) : f.size;
    };
    if (!f.started || f.plainEnd <= at) f.plainEnd = at + PlainAsciiRun(f.data + at, f.size - at);
    if (!f.started || f.quote < at) next('"', f.quote);
    if (!f.started || f.slash < at) next('\\', f.slash);
    f.started = true;
    std::size_t end = f.plainEnd;
    if (f.quote < end) end = f.quote;
    if (f.slash < end) end = f.slash;
    run = end - at;
}

void AppendJsonCp437(std::string& out, const char* data, std::size_t size) {
    JsonRunFinder runs;
    runs.data = data;
    runs.size = size;
    for (std::size_t at = 0; at < size;) {
        std::size_t run = 0;
        JsonRunAt(runs, at, run);
        if (run > 0) {
            out.append(data + at, run);
            at += run;
            continue;
        }
        // A run of 0 means that this byte is a quote, a backslash or outside printable ASCII, so
        // it alone is converted and escaped.
        char32_t code = 0;
        Cp437ToUnicode(static_cast<std::uint8_t>(data[at]), code);
        AppendEscaped(out, code);
        ++at;
    }
}

void AppendJsonString(std::string& out, const std::string& utf8) {
    out += '"';
    for (std::size_t at = 0; at < utf8.size();) {
        char32_t code = 0;
        std::size_t used = 0;
        DecodeWholeUtf8(utf8, at, code, used);
        AppendEscaped(out, code);
        at += used;
    }
    out += '"';
}

void FeedBackup(BackupReader& r, const char* data, std::size_t size) {
    // An input without end is not read to its end: what lies past the
    // largest file the program reads is refused unread.
    const std::uint64_t room = r.LargestInput > r.taken ? r.LargestInput - r.taken : 0;
    if (size > room) {
        if (room > 0) FeedBackup(r, data, static_cast<std::size_t>(room));
        if (r.step != BackupStopped)
            Refuse(r, 0, "the input is larger than the 64 MiB the program reads: the rest was not read");
        r.step = BackupStopped;
        return;
    }
    r.taken += size;
    std::size_t i = 0;
    while (r.step == BackupAtStart && i < size) {
        const auto byte = static_cast<unsigned char>(data[i]);
        // A byte-order mark, as some editors write one, is passed over.
        if (!r.blankStart && r.bomSeen < 3 && byte == static_cast<unsigned char>("\xEF\xBB\xBF"[r.bomSeen])) {
            ++r.bomSeen;
            ++i;
            continue;
        }
        if (r.bomSeen != 0 && r.bomSeen < 3) {
            Stop(r, "not Name=value of a setting: the input does not start with valid UTF-8");
            return;
        }
        if (JsonBlank(byte)) {
            r.blankStart = true;
            if (byte == '\n') ++r.line;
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
        if (r.blankStart) Refuse(r, 1, "not Name=value of a setting: the input starts with blanks or empty lines");
        Go(r, BackupName);
    }
    if (r.Json)
        FeedJson(r, data, size, i);
    else if (r.step != BackupAtStart)
        FeedText(r, data, size, i);
}

void FinishBackup(BackupReader& r) {
    if (r.step == BackupAtStart) {
        Refuse(r, 0, r.blankStart || r.bomSeen != 0 ? "the input holds no settings" : "the input is empty");
        return;
    }
    if (r.step != BackupStopped) {
        if (r.Json) {
            if (r.step != BackupJsonEnd) Stop(r, "the input ends before the JSON object does: it was cut short");
        } else if (r.sawCr || r.step == BackupValue || r.step == BackupSkipLine ||
                   (r.step == BackupName && (!r.name.empty() || r.nameTooLong))) {
            // --list ends every line: a last line without its end was cut.
            if (r.step != BackupSkipLine) {
                Refuse(r, r.line, "the input ends inside this line: it was cut short");
                if (r.slot != 0) {
                    r.stored -= r.Values[r.slot].size();
                    std::string().swap(r.Values[r.slot]);
                }
            }
        }
    }
    // The heading characters come together or not at all.
    int given = 0;
    std::uint64_t first = 0;
    std::string names;
    for (int n = LineChar; n <= RightFiller; ++n) {
        // The line is noted when a name is read, so a heading character whose value was refused
        // still counts as given and causes no further refusal here.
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
    // An input such as {} gets here: it is read without fault but gives no setting.
    if (!any && r.Refusals.empty()) Refuse(r, 0, "the input holds no settings");
}

// A given UTF-8 text as a message may show it: control characters as their
// glyphs, so that none reaches the terminal raw.
void ShownGiven(const std::string& utf8, std::string& shown) {
    // shown is emptied before utf8 is read, so the two must not be the same string.
    shown.clear();
    for (std::size_t at = 0; at < utf8.size();) {
        char32_t code = 0;
        std::size_t used = 0;
        DecodeWholeUtf8(utf8, at, code, used);
        if (code < 32 || code == 127) Cp437ToUnicode(static_cast<std::uint8_t>(code), code);
        // These are control codes beyond ASCII; U+009B, for one, can open a terminal's control
        // sequence. They have no CP437 glyph to show, so U+FFFD takes their place.
        if (code >= 0x80 && code < 0xA0) code = 0xFFFD;
        AppendUtf8(shown, code);
        at += used;
    }
}

}  // namespace tavo
