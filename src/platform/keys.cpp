#include "platform/keys.h"

#include <cstring>

#include "console/cp437.h"

namespace tavo {

namespace {
KeySequence Ext(const char* bytes, std::uint8_t scan) { return KeySequence{bytes, KeyPress{0, scan}}; }

// xterm (both cursor-key modes), rxvt, tmux/screen and the Linux console.
void AddCommonSequences(std::vector<KeySequence>& t) {
    const char* const arrows = "ABCD";
    const std::uint8_t arrowScan[4] = {ScanUp, ScanDown, ScanRight, ScanLeft};
    for (int i = 0; i < 4; ++i) {
        t.push_back(Ext((std::string("\x1b[") + arrows[i]).c_str(), arrowScan[i]));
        t.push_back(Ext((std::string("\x1bO") + arrows[i]).c_str(), arrowScan[i]));
    }
    // One key a line, so the table reads as a list of keys.
    // clang-format off
    const KeySequence rest[] = {
        Ext("\x1b[H", ScanHome),
        Ext("\x1bOH", ScanHome),
        Ext("\x1b[1~", ScanHome),
        Ext("\x1b[7~", ScanHome),
        Ext("\x1b[F", ScanEnd),
        Ext("\x1bOF", ScanEnd),
        Ext("\x1b[4~", ScanEnd),
        Ext("\x1b[8~", ScanEnd),
        Ext("\x1b[2~", ScanIns),
        Ext("\x1b[3~", ScanDel),
        Ext("\x1b[5~", ScanPgUp),
        Ext("\x1b[6~", ScanPgDn),
        Ext("\x1bOP", ScanF1),
        Ext("\x1bOQ", ScanF2),
        Ext("\x1bOR", ScanF3),
        Ext("\x1bOS", ScanF4),
        Ext("\x1b[11~", ScanF1),
        Ext("\x1b[12~", ScanF2),
        Ext("\x1b[13~", ScanF3),
        Ext("\x1b[14~", ScanF4),
        Ext("\x1b[[A", ScanF1),
        Ext("\x1b[[B", ScanF2),
        Ext("\x1b[[C", ScanF3),
        Ext("\x1b[[D", ScanF4),
        Ext("\x1b[[E", ScanF5),
        Ext("\x1b[15~", ScanF5),
        Ext("\x1b[17~", ScanF6),
        Ext("\x1b[18~", ScanF7),
        Ext("\x1b[19~", ScanF8),
        Ext("\x1b[20~", ScanF9),
        Ext("\x1b[21~", ScanF10),
        Ext("\x1b[1;5D", ScanCtrlLeft),
        Ext("\x1b[5D", ScanCtrlLeft),
        Ext("\x1bOd", ScanCtrlLeft),
        Ext("\x1b[1;5C", ScanCtrlRight),
        Ext("\x1b[5C", ScanCtrlRight),
        Ext("\x1bOc", ScanCtrlRight),
        Ext("\x1b[1;5F", ScanCtrlEnd),
        Ext("\x1b[4;5~", ScanCtrlEnd),
        Ext("\x1b[8^", ScanCtrlEnd),
        Ext("\x1b[8;5~", ScanCtrlEnd),
        KeySequence{"\x1bOM", KeyPress{13, 0}},  // keypad Enter in application mode
    };
    // clang-format on
    for (const KeySequence& k : rest) t.push_back(k);
}

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

void Emit(std::vector<DecodedKey>& out, std::uint8_t ch, std::uint8_t scan, std::uint8_t source = Typed) {
    out.push_back(DecodedKey{KeyPress{ch, scan, source}, false});
}

void Refuse(std::vector<DecodedKey>& out, std::uint8_t source) {
    if (source == Typed)
        out.push_back(DecodedKey{KeyPress{}, true});
    else
        Emit(out, 0, 0, Pasted);
}

// Length of the Esc sequence at the start of p: 0 while it is incomplete.
// Sequences nobody asked for (replies, mouse reports) are complete too, so
// they are swallowed whole rather than typed as text.
std::size_t EscapeLength(const std::string& p) {
    if (p.size() < 2) return 0;
    if (p[1] == 'O') return p.size() >= 3 ? 3 : 0;
    if (p[1] != '[') return 1;                                       // Esc then an ordinary key
    if (p.size() >= 3 && p[2] == '[') return p.size() >= 4 ? 4 : 0;  // Linux console F1..F5
    for (std::size_t i = 2; i < p.size(); ++i) {
        const auto b = static_cast<unsigned char>(p[i]);
        if (b >= 0x40 && b <= 0x7E) return i + 1;
        if (b < 0x20 || b > 0x3F) return i;  // broken: drop what came so far
    }
    return 0;
}

void DecodePrintable(KeyDecoder& d, bool timedOut, std::uint8_t source, std::vector<DecodedKey>& out, bool& wait) {
    char32_t code = 0;
    std::size_t used = 1;
    if (d.utf8) {
        DecodeUtf8(d.pending, 0, code, used);
        if (used == 0) {
            if (!timedOut) {
                wait = true;
                return;
            }
            code = 0xFFFD;
            used = d.pending.size();
        }
    } else {
        code = static_cast<unsigned char>(d.pending[0]);
    }
    d.pending.erase(0, used);
    std::uint8_t byte = 0;
    bool found = false;
    UnicodeToCp437(code, byte, found);
    // The control glyphs are for display only: typed, they would put a line
    // end or a control code into a setting.
    if (found && byte >= 32 && byte != 127)
        Emit(out, byte, 0, source);
    else
        Refuse(out, source);
}

// Inside a paste every byte is text, Esc and control codes included (as
// characters with no place in a setting), until the paste's end comes. Nothing
// in it is timed: a character cut between two reads of a slow link is still
// one character.
void DecodePaste(KeyDecoder& d, std::vector<DecodedKey>& out, bool& wait) {
    const std::string end = kPasteEnd;
    while (!d.pending.empty()) {
        const auto b = static_cast<unsigned char>(d.pending[0]);
        if (b == 0x1b) {
            if (StartsWith(d.pending, end)) {
                d.pending.erase(0, end.size());
                // More in the same read: the end stood inside the pasted text
                // itself (a terminal that does not take it out), and what
                // follows it must not reach a question as typed keys. The
                // paste then ends with the read.
                if (!d.pending.empty()) {
                    d.endInText = true;
                    continue;
                }
                d.inPaste = false;
                d.endInText = false;
                Emit(out, 0, 0, PasteEnd);
                return;
            }
            // A start inside a paste is a marker, never text: a second paste
            // that came in the same read joins this one.
            if (StartsWith(d.pending, kPasteStart)) {
                d.pending.erase(0, std::strlen(kPasteStart));
                continue;
            }
            // The end may still be on its way, however slow the link.
            if (StartsWith(end, d.pending) || StartsWith(kPasteStart, d.pending)) {
                wait = true;
                return;
            }
        }
        if (b < 0x80) {
            d.pending.erase(0, 1);
            if (b < 0x20 || b == 0x7f)
                Refuse(out, Pasted);
            else
                Emit(out, b, 0, Pasted);
            continue;
        }
        DecodePrintable(d, false, Pasted, out, wait);
        if (wait) return;
    }
    if (d.endInText) {
        d.inPaste = false;
        d.endInText = false;
        Emit(out, 0, 0, PasteEnd);
    }
}

void Decode(KeyDecoder& d, bool timedOut, std::vector<DecodedKey>& out) {
    while (!d.pending.empty()) {
        if (d.inPaste) {
            bool wait = false;
            DecodePaste(d, out, wait);
            if (wait) return;
            continue;
        }
        const auto b = static_cast<unsigned char>(d.pending[0]);
        if (b == 0x1b && StartsWith(d.pending, kPasteStart)) {
            d.pending.erase(0, std::strlen(kPasteStart));
            d.inPaste = true;
            continue;
        }
        if (b == 0x1b) {
            bool matched = false;
            bool prefix = false;
            for (const KeySequence& k : d.table) {
                if (StartsWith(d.pending, k.bytes)) {
                    Emit(out, k.key.ch, k.key.scan);
                    d.pending.erase(0, k.bytes.size());
                    matched = true;
                    break;
                }
                if (StartsWith(k.bytes, d.pending)) prefix = true;
            }
            if (matched) continue;
            const std::size_t len = EscapeLength(d.pending);
            if ((prefix || len == 0) && !timedOut) return;
            if (len <= 1 || (len == 0 && timedOut)) {
                Emit(out, 27, 0);
                d.pending.erase(0, 1);
            } else {
                d.pending.erase(0, len);
            }
            continue;
        }
        if (b < 0x20 || b == 0x7f) {
            d.pending.erase(0, 1);
            if (b == 0) continue;             // Ctrl-Space: no PC key gives a NUL character
            Emit(out, b == 0x7f ? 8 : b, 0);  // DEL is what most terminals send for Backspace
            continue;
        }
        if (b < 0x80) {
            d.pending.erase(0, 1);
            Emit(out, b, 0);
            continue;
        }
        bool wait = false;
        DecodePrintable(d, timedOut, Typed, out, wait);
        if (wait) return;
    }
}
}  // namespace

void InitKeyDecoder(KeyDecoder& d, const std::vector<KeySequence>& terminalKeys, bool utf8) {
    d = KeyDecoder{};
    d.utf8 = utf8;
    for (const KeySequence& k : terminalKeys)
        if (k.bytes.size() >= 2 && k.bytes[0] == '\x1b') d.table.push_back(k);
    AddCommonSequences(d.table);
}

void FeedKeys(KeyDecoder& d, const std::string& bytes, long long nowMs, std::vector<DecodedKey>& out) {
    // A paste that fell silent before its end is over; what it left
    // unfinished (a marker or a character begun) was pasted and has no place.
    if (d.inPaste && nowMs - d.lastByteMs >= kPasteSilenceMs) {
        if (!d.pending.empty()) Refuse(out, Pasted);
        d.pending.clear();
        d.inPaste = false;
        d.endInText = false;
        Emit(out, 0, 0, PasteEnd);
    }
    // What waited too long is settled before the new bytes join it.
    if (!d.pending.empty() && nowMs - d.lastByteMs >= kEscDelayMs) Decode(d, true, out);
    if (bytes.empty()) return;
    d.pending += bytes;
    d.lastByteMs = nowMs;
    Decode(d, false, out);
}

void KeyDeadline(const KeyDecoder& d, long long& deadlineMs) {
    // Inside a paste nothing is timed but the silence that ends it: its end
    // or a character begun may come however slowly the link brings them.
    if (d.inPaste)
        deadlineMs = d.lastByteMs + kPasteSilenceMs;
    else
        deadlineMs = d.pending.empty() ? -1 : d.lastByteMs + kEscDelayMs;
}

}  // namespace tavo
