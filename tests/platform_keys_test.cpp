// The key decoder: bytes with the times they came, against the PC keys.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/keys.h"

namespace tavo {
namespace {

// One arrival of bytes at a time in ms; empty bytes: only the clock moves.
struct Arrival {
    std::string bytes;
    long long at;
};

// A decoded key in the table's terms: ch, scan, or "bell" for a refusal;
// source as the key carries it.
struct Want {
    int ch;
    int scan;
    int source = Typed;
};
constexpr Want kBell{-1, -1};

struct KeyCase {
    const char* name;
    std::vector<Arrival> input;
    std::vector<Want> keys;
};

void Decode(const std::vector<KeySequence>& terminal, bool utf8, const std::vector<Arrival>& input,
            std::vector<Want>& got) {
    KeyDecoder d;
    InitKeyDecoder(d, terminal, utf8);
    std::vector<DecodedKey> out;
    for (const Arrival& a : input) FeedKeys(d, a.bytes, a.at, out);
    got.clear();
    for (const DecodedKey& k : out) got.push_back(k.refused ? kBell : Want{k.key.ch, k.key.scan, k.key.source});
}

std::string Show(const std::vector<Want>& keys) {
    std::string s;
    for (const Want& w : keys)
        s += "(" + std::to_string(w.ch) + "," + std::to_string(w.scan) + (w.source == Pasted ? ",pasted" : "") +
             (w.source == PasteEnd ? ",end" : "") + ")";
    return s;
}

const Want kEscKey{27, 0};
Want ExtKey(int scan) { return Want{0, scan}; }
Want PastedKey(int ch) { return Want{ch, 0, Pasted}; }
const Want kNoPlace{0, 0, Pasted};  // a pasted character with no place in a setting
const Want kEndOfPaste{0, 0, PasteEnd};
// The clock moved past the Esc delay with nothing new.
Arrival Later(long long at) { return Arrival{"", at}; }

const std::vector<KeyCase> kCases = {
    // xterm, normal cursor keys
    {"xterm arrows", {{"\x1b[A\x1b[B\x1b[C\x1b[D", 0}}, {ExtKey(72), ExtKey(80), ExtKey(77), ExtKey(75)}},
    {"xterm home end", {{"\x1b[H\x1b[F", 0}}, {ExtKey(71), ExtKey(79)}},
    {"xterm F1..F4", {{"\x1bOP\x1bOQ\x1bOR\x1bOS", 0}}, {ExtKey(59), ExtKey(60), ExtKey(61), ExtKey(62)}},
    {"xterm F5..F10",
     {{"\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", 0}},
     {ExtKey(63), ExtKey(64), ExtKey(65), ExtKey(66), ExtKey(67), ExtKey(68)}},
    {"xterm ins del pgup pgdn",
     {{"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", 0}},
     {ExtKey(82), ExtKey(83), ExtKey(73), ExtKey(81)}},
    {"xterm ctrl keys", {{"\x1b[1;5D\x1b[1;5C\x1b[1;5F", 0}}, {ExtKey(115), ExtKey(116), ExtKey(117)}},
    // xterm, application cursor keys
    {"xterm application arrows",
     {{"\x1bOA\x1bOB\x1bOC\x1bOD\x1bOH\x1bOF", 0}},
     {ExtKey(72), ExtKey(80), ExtKey(77), ExtKey(75), ExtKey(71), ExtKey(79)}},
    // rxvt
    {"rxvt F1 home end", {{"\x1b[11~\x1b[7~\x1b[8~", 0}}, {ExtKey(59), ExtKey(71), ExtKey(79)}},
    {"rxvt ctrl keys", {{"\x1bOd\x1bOc\x1b[8^", 0}}, {ExtKey(115), ExtKey(116), ExtKey(117)}},
    // tmux and screen
    {"tmux home end", {{"\x1b[1~\x1b[4~", 0}}, {ExtKey(71), ExtKey(79)}},
    // Linux console
    {"linux F1..F5",
     {{"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", 0}},
     {ExtKey(59), ExtKey(60), ExtKey(61), ExtKey(62), ExtKey(63)}},
    // Ordinary and control keys
    {"enter tab backspace", {{"\r\t\x7f\b", 0}}, {{13, 0}, {9, 0}, {8, 0}, {8, 0}}},
    {"ctrl letters reach the program",
     {{"\x01\x03\x11\x13\x16\x19\x1a", 0}},
     {{1, 0}, {3, 0}, {17, 0}, {19, 0}, {22, 0}, {25, 0}, {26, 0}}},
    {"line feed is Ctrl-J, not Enter", {{"\n", 0}}, {{10, 0}}},
    {"NUL is no key", {{std::string("a\0b", 3), 0}}, {{'a', 0}, {'b', 0}}},
    // Esc and its timing
    {"esc alone waits for the delay", {{"\x1b", 0}, Later(24)}, {}},
    {"esc alone after the delay", {{"\x1b", 0}, Later(25)}, {kEscKey}},
    {"esc esc", {{"\x1b\x1b", 0}, Later(30)}, {kEscKey, kEscKey}},
    {"esc then a letter at once", {{"\x1bq", 0}}, {kEscKey, {'q', 0}}},
    {"sequence split across reads", {{"\x1b", 0}, {"[", 5}, {"A", 10}}, {ExtKey(72)}},
    {"split sequence with a long gap overall", {{"\x1b", 0}, {"[1;", 20}, {"5D", 40}}, {ExtKey(115)}},
    {"esc, then a sequence-like key too late", {{"\x1b", 0}, {"[A", 40}}, {kEscKey, {'[', 0}, {'A', 0}}},
    {"incomplete sequence times out", {{"\x1b[1;", 0}, Later(30)}, {kEscKey, {'[', 0}, {'1', 0}, {';', 0}}},
    {"esc followed by F1", {{"\x1b", 0}, {"\x1bOP", 30}}, {kEscKey, ExtKey(59)}},
    {"unknown sequences are swallowed", {{"\x1b[?1;2c\x1b[<0;3;4Mx", 0}}, {{'x', 0}}},
    // Bracketed paste
    {"pasted text, then a typed key",
     {{"\x1b[200~aB\x1b[201~", 0}, {"c", 40}},
     {PastedKey('a'), PastedKey('B'), kEndOfPaste, {'c', 0}}},
    // A terminal that leaves the end in the pasted text: what follows it in
    // the same read is pasted too, so it can answer nothing.
    {"an end inside the pasted text",
     {{"\x1b[200~x\x1b[201~y\x1b[201~Y\r", 0}, {"n", 40}},
     {PastedKey('x'), PastedKey('y'), PastedKey('Y'), kNoPlace, kEndOfPaste, {'n', 0}}},
    {"two pastes in one read",
     {{"\x1b[200~a\x1b[201~\x1b[200~b\x1b[201~", 0}},
     {PastedKey('a'), PastedKey('b'), kEndOfPaste}},
    {"an end inside the pasted text, the rest cut by the link",
     {{"\x1b[200~x\x1b[201~y\x1b[20", 0}, {"1~", 300}, {"n", 340}},
     {PastedKey('x'), PastedKey('y'), kEndOfPaste, {'n', 0}}},
    {"an empty paste", {{"\x1b[200~\x1b[201~", 0}}, {kEndOfPaste}},
    {"keys and control codes in a paste are only text",
     {{"\x1b[200~\x1b[21~\r\x03\x1b\xe2\x82\xac\xc3\xa9\x1b[201~", 0}},
     {kNoPlace, PastedKey('['), PastedKey('2'), PastedKey('1'), PastedKey('~'), kNoPlace, kNoPlace, kNoPlace, kNoPlace,
      PastedKey(130), kEndOfPaste}},
    {"a paste's end waits however long it takes",
     {{"\x1b[200~x\x1b[2", 0}, Later(100), {"01~", 200}},
     {PastedKey('x'), kEndOfPaste}},
    // A start that came without its end (pasted text that held one, or a
    // lost end): the paste is over once the link falls silent, and keys
    // typed after it are keys again.
    {"a paste without its end is over after a silence",
     {{"\x1b[200~ab", 0}, {"c", 1500}, Later(1500 + kPasteSilenceMs - 1), {"y", 1500 + kPasteSilenceMs}},
     {PastedKey('a'), PastedKey('b'), PastedKey('c'), kEndOfPaste, {'y', 0}}},
    {"a silent paste's unfinished end has no place",
     {{"\x1b[200~x\x1b[20", 0}, {"\x1bOP", kPasteSilenceMs}},
     {PastedKey('x'), kNoPlace, kEndOfPaste, ExtKey(59)}},
    {"a paste's start split across reads", {{"\x1b[20", 0}, {"0~y\x1b[201~", 5}}, {PastedKey('y'), kEndOfPaste}},
    {"a character cut in a paste waits however long it takes",
     {{"\x1b[200~\xc3", 0}, Later(100), {"\xa9\xe2\x95", 200}, {"\x94\x1b[201~", 300}},
     {PastedKey(130), PastedKey(201), kEndOfPaste}},
    // Typed characters
    {"latin letters", {{"\xc3\xa9\xc3\xbc\xc2\xa3\xc2\xbd", 0}}, {{130, 0}, {129, 0}, {156, 0}, {171, 0}}},
    {"box and block characters", {{"\xe2\x95\x94\xe2\x96\x88", 0}}, {{201, 0}, {219, 0}}},
    {"utf-8 split across reads", {{"\xc3", 0}, {"\xa9", 3}}, {{130, 0}}},
    {"control glyphs are refused",
     {{"\xe2\x98\xba\xe2\x86\x90\xe2\x80\xa2\xe2\x8c\x82", 0}},
     {kBell, kBell, kBell, kBell}},
    {"no code page byte", {{"\xe2\x82\xac\xe4\xb8\xad", 0}}, {kBell, kBell}},
    {"malformed utf-8", {{"\xff", 0}}, {kBell}},
    {"C1 controls are refused", {{"\xc2\x85", 0}}, {kBell}},
    {"truncated utf-8 times out", {{"\xc3", 0}, Later(30)}, {kBell}},
};

TEST(KeyDecoder, SequencesAndTimings) {
    for (const KeyCase& c : kCases) {
        std::vector<Want> got;
        Decode({}, true, c.input, got);
        EXPECT_EQ(Show(got), Show(c.keys)) << c.name;
    }
}

TEST(KeyDecoder, TerminalKeyStringsComeFirst) {
    // A terminal whose F1 is a sequence the common table reads as Up.
    std::vector<Want> got;
    Decode({KeySequence{"\x1bOA", KeyPress{0, 59}}}, true, {{"\x1bOA\x1b[A", 0}}, got);
    EXPECT_EQ(Show(got), Show({ExtKey(59), ExtKey(72)}));
}

TEST(KeyDecoder, WithoutUtf8HighBytesAreLatin1) {
    std::vector<Want> got;
    Decode({}, false, {{"\xe9\xa3\x80", 0}}, got);
    EXPECT_EQ(Show(got), Show({{130, 0}, {156, 0}, kBell}));
}

TEST(KeyDecoder, DeadlineOnlyWhileSomethingWaits) {
    KeyDecoder d;
    InitKeyDecoder(d, {}, true);
    std::vector<DecodedKey> out;
    long long deadline = 0;
    FeedKeys(d, "a", 100, out);
    KeyDeadline(d, deadline);
    EXPECT_EQ(deadline, -1);
    FeedKeys(d, "\x1b", 200, out);
    KeyDeadline(d, deadline);
    EXPECT_EQ(deadline, 200 + kEscDelayMs);
    FeedKeys(d, "", deadline, out);
    KeyDeadline(d, deadline);
    EXPECT_EQ(deadline, -1);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].key.ch, 27);
    // A paste's end that has begun to come sets no Esc timer, nor does a
    // character begun in a paste: only the silence that ends an open paste.
    FeedKeys(d, "\x1b[200~z\x1b[20", 300, out);
    KeyDeadline(d, deadline);
    EXPECT_EQ(deadline, 300 + kPasteSilenceMs);
    FeedKeys(d, "1~\x1b[200~\xc3", 400, out);
    KeyDeadline(d, deadline);
    EXPECT_EQ(deadline, 400 + kPasteSilenceMs);
    FeedKeys(d, "\xa9\x1b[201~", 500, out);
    KeyDeadline(d, deadline);
    EXPECT_EQ(deadline, -1);
}

}  // namespace
}  // namespace tavo
