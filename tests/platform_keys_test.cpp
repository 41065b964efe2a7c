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

// A decoded key in the table's terms: ch, scan, source as the key carries
// it; or a refusal (the bell) or a reply, which are no keys.
enum What { IsKey, IsBell, IsStatus, IsCursor, IsReport, IsColour };
struct Want {
    int ch;
    int scan;
    int source = Typed;
    int what = IsKey;
};
constexpr Want kBell{0, 0, Typed, IsBell};
constexpr Want kStatus{0, 0, Typed, IsStatus};
constexpr Want kReport{0, 0, Typed, IsReport};
constexpr Want kColour{0, 0, Typed, IsColour};
Want CursorAt(int row, int col) { return Want{row, col, Typed, IsCursor}; }

Want Seen(const DecodedInput& k) {
    if (k.kind == InputKind::Refused) return kBell;
    if (k.kind == InputKind::Key) return Want{k.key.ch, k.key.scan, k.key.source};
    if (k.reply.kind == ReplyKind::Status) return kStatus;
    if (k.reply.kind == ReplyKind::CursorPosition) return CursorAt(k.reply.row, k.reply.col);
    if (k.reply.kind == ReplyKind::CursorColour) return kColour;
    return kReport;
}

struct KeyCase {
    const char* name;
    std::vector<Arrival> input;
    std::vector<Want> keys;
};

void Decode(const std::vector<KeySequence>& terminal, bool utf8, const std::vector<Arrival>& input,
            std::vector<Want>& got) {
    KeyDecoder d;
    InitKeyDecoder(d, terminal, utf8);
    std::vector<DecodedInput> out;
    for (const Arrival& a : input) FeedKeys(d, a.bytes, a.at, out);
    got.clear();
    for (const DecodedInput& k : out) got.push_back(Seen(k));
}

std::string Show(const std::vector<Want>& keys) {
    std::string s;
    const char* const names[] = {"", "bell", "status", "cursor", "report", "colour"};
    for (const Want& w : keys)
        s += "(" + std::string(names[w.what]) +
             (w.what == IsBell || w.what == IsStatus || w.what == IsReport || w.what == IsColour
                  ? ""
                  : std::to_string(w.ch) + "," + std::to_string(w.scan)) +
             (w.source == Pasted ? ",pasted" : "") + (w.source == PasteEnd ? ",end" : "") + ")";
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
    {"esc, then a letter after the delay, stays two keys", {{"\x1b", 0}, {"r", 30}}, {kEscKey, {'r', 0}}},
    {"sequence split across reads", {{"\x1b", 0}, {"[", 5}, {"A", 10}}, {ExtKey(72)}},
    {"split sequence with a long gap overall", {{"\x1b", 0}, {"[1;", 20}, {"5D", 40}}, {ExtKey(115)}},
    {"esc, then a sequence-like key too late", {{"\x1b", 0}, {"[A", 40}}, {kEscKey, {'[', 0}, {'A', 0}}},
    {"incomplete sequence times out with one bell", {{"\x1b[1;", 0}, Later(30)}, {kBell}},
    {"a broken sequence rings, the key after it counts", {{"\x1b[1\x1b[A", 0}}, {kBell, ExtKey(72)}},
    {"esc followed by F1", {{"\x1b", 0}, {"\x1bOP", 30}}, {kEscKey, ExtKey(59)}},
    // Alt keys are the PC's extended Alt keys, never Esc and a key
    {"alt with letters",
     {{"\x1br\x1bq\x1bL\x1b"
       "a\x1bz\x1bM\x1bp",
       0}},
     {ExtKey(19), ExtKey(16), ExtKey(38), ExtKey(30), ExtKey(44), ExtKey(50), ExtKey(25)}},
    {"alt with digits and punctuation",
     {{"\x1b"
       "1\x1b"
       "9\x1b"
       "0\x1b-\x1b=\x1b;\x1b,\x1b/",
       0}},
     {ExtKey(120), ExtKey(128), ExtKey(129), ExtKey(130), ExtKey(131), ExtKey(39), ExtKey(51), ExtKey(53)}},
    {"alt with enter, backspace, tab and esc",
     {{"\x1b\r\x1b\x7f\x1b\b\x1b\t\x1b\x1b", 0}, Later(30)},
     {ExtKey(28), ExtKey(14), ExtKey(14), ExtKey(165), ExtKey(1)}},
    {"alt with a key the PC has no alt code for", {{"\x1b\x01\x1b!\x1b\xc3\xa9x", 0}}, {kBell, kBell, kBell, {'x', 0}}},
    {"alt-shift-o and alt-[ once nothing follows",
     {{"\x1bO", 0}, Later(25), {"\x1b[", 100}, Later(100 + kCutWaitMs)},
     {ExtKey(24), ExtKey(26)}},
    {"alt with keys that are sequences",
     {{"\x1b\x1bOP\x1b\x1b[21~\x1b\x1b[A\x1b\x1b[3~\x1b\x1bOM", 0}},
     {ExtKey(104), ExtKey(113), ExtKey(152), ExtKey(163), ExtKey(28)}},
    {"xterm's modifier forms",
     {{"\x1b[1;3P\x1b[15;3~\x1b[1;3A\x1b[1;3D\x1b[3;3~\x1b[1;3H\x1b[6;3~\x1b[1;9B", 0}},
     {ExtKey(104), ExtKey(108), ExtKey(152), ExtKey(155), ExtKey(163), ExtKey(151), ExtKey(161), ExtKey(160)}},
    {"shift and ctrl with function and cursor keys",
     {{"\x1b[1;2P\x1b[1;5S\x1b[21;2~\x1b[23~\x1b[24;5~\x1b[1;5A\x1b[1;2A\x1b[5;5~\x1b[1;5H", 0}},
     {ExtKey(84), ExtKey(97), ExtKey(93), ExtKey(133), ExtKey(138), ExtKey(141), ExtKey(72), ExtKey(132), ExtKey(119)}},
    {"esc then a paste is esc and the paste",
     {{"\x1b\x1b[200~a\x1b[201~", 0}, Later(kPasteTailMs)},
     {kEscKey, PastedKey('a'), kEndOfPaste}},
    // Keys that came dropped before
    {"shift-tab is scan 15", {{"\x1b[Z", 0}}, {ExtKey(15)}},
    {"the application keypad",
     {{"\x1bOM\x1bOp\x1bOq\x1bOu\x1bOy\x1bOn\x1bOk\x1bOm\x1bOj\x1bOo", 0}},
     {{13, 0}, {'0', 0}, {'1', 0}, {'5', 0}, {'9', 0}, {'.', 0}, {'+', 0}, {'-', 0}, {'*', 0}, {'/', 0}}},
    {"st outside keypad-transmit mode", {{"\x1b[4h\x1b[P\x1b[J", 0}}, {ExtKey(82), ExtKey(83), ExtKey(117)}},
    {"rxvt's shift and ctrl forms",
     {{"\x1b[2$\x1b[5^\x1bOa\x1b[a\x1b[25~\x1b[8@", 0}},
     {ExtKey(82), ExtKey(132), ExtKey(141), ExtKey(72), ExtKey(86), ExtKey(117)}},
    {"a complete sequence no key stands for rings once",
     {{"\x1b[E\x1b[99~\x1bOE\x1b[57376;3u\x1b[201~\x1b[1 q", 0}},
     {kBell, kBell, kBell, kBell, kBell, kBell}},
    {"a sequence that never ends rings once", {{"\x1b[" + std::string(40, '1') + "~x", 0}}, {kBell, {'x', 0}}},
    // What the terminal reports is no key
    {"reports are replies",
     {{"\x1b[?1;2c\x1b[<0;3;4Mx\x1b[I\x1b[O\x1b[?2004;1$y", 0}},
     {kReport, kReport, {'x', 0}, kReport, kReport, kReport}},
    {"a status answer is a reply", {{"a\x1b[0nb\x1b[3n", 0}}, {{'a', 0}, kStatus, {'b', 0}, kStatus}},
    {"a cursor colour, ended by BEL or ST",
     {{"\x1b]12;rgb:0000/0000/0000\a\x1b]12;#ffffff\x1b\\", 0}},
     {kColour, kColour}},
    {"a cursor colour cut by the link", {{"\x1b]12;rgb:00", 0}, {"00/0000/0000\a", 100}}, {kColour}},
    {"other texts a terminal reports", {{"\x1b]11;rgb:ffff/ffff/ffff\a", 0}}, {kReport}},
    {"alt-] alone", {{"\x1b]", 0}, Later(kCutWaitMs)}, {ExtKey(27)}},
    {"a report cut short for good rings once",
     {{"\x1b]12;rgb", 0}, Later(kCutWaitMs), {"r", kCutWaitMs + 1}},
     {kBell, {'r', 0}}},
    {"a cursor report nobody asked for", {{"\x1b[24;80R\x1b[1;2R", 0}}, {kReport, ExtKey(86)}},
    // Bracketed paste: the end of a paste is known once the link is quiet
    // behind its end marker.
    {"pasted text, then a typed key",
     {{"\x1b[200~aB\x1b[201~", 0}, {"c", 40}, Later(40 + kPasteTailMs)},
     {PastedKey('a'), PastedKey('B'), kEndOfPaste, {'c', 0}}},
    {"a typed key after the paste's quiet time",
     {{"\x1b[200~a\x1b[201~", 0}, {"c", kPasteTailMs}},
     {PastedKey('a'), kEndOfPaste, {'c', 0}}},
    // A terminal that leaves the end in the pasted text: what follows it in
    // the same read is pasted too, and so is what comes in later reads
    // before another marker.
    {"an end inside the pasted text",
     {{"\x1b[200~x\x1b[201~y\x1b[201~Y\r", 0}, {"n", 40}, Later(40 + kPasteTailMs)},
     {PastedKey('x'), PastedKey('y'), PastedKey('Y'), kNoPlace, kEndOfPaste, {'n', 0}}},
    {"an end inside the pasted text, the rest in a later read",
     {{"\x1b[200~hello \x1b[201~zz", 0}, {"ECCY \x1b[201~", 60}, Later(60 + kPasteTailMs)},
     {PastedKey('h'), PastedKey('e'), PastedKey('l'), PastedKey('l'), PastedKey('o'), PastedKey(' '), PastedKey('z'),
      PastedKey('z'), PastedKey('E'), PastedKey('C'), PastedKey('C'), PastedKey('Y'), PastedKey(' '), kEndOfPaste}},
    {"two pastes in one read",
     {{"\x1b[200~a\x1b[201~\x1b[200~b\x1b[201~", 0}, Later(kPasteTailMs)},
     {PastedKey('a'), PastedKey('b'), kEndOfPaste}},
    {"an end inside the pasted text, the rest cut by the link",
     {{"\x1b[200~x\x1b[201~y\x1b[20", 0}, {"1~", 300}, {"n", 340}, Later(340 + kPasteTailMs)},
     {PastedKey('x'), PastedKey('y'), kEndOfPaste, {'n', 0}}},
    {"an empty paste", {{"\x1b[200~\x1b[201~", 0}, Later(kPasteTailMs)}, {kEndOfPaste}},
    {"keys and control codes in a paste are only text",
     {{"\x1b[200~\x1b[21~\r\x03\x1b\xe2\x82\xac\xc3\xa9\x1b[201~", 0}, Later(kPasteTailMs)},
     {kNoPlace, PastedKey('['), PastedKey('2'), PastedKey('1'), PastedKey('~'), kNoPlace, kNoPlace, kNoPlace, kNoPlace,
      PastedKey(130), kEndOfPaste}},
    {"a paste's end waits however long it takes",
     {{"\x1b[200~x\x1b[2", 0}, Later(100), {"01~", 200}, Later(200 + kPasteTailMs)},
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
    {"a paste's start split across reads",
     {{"\x1b[20", 0}, {"0~y\x1b[201~", 100}, Later(100 + kPasteTailMs)},
     {PastedKey('y'), kEndOfPaste}},
    {"a paste's start cut behind its esc: the esc is lost, the text still pasted",
     {{"\x1b", 0}, {"[200~Y\x1b[201~", 100}, Later(100 + kPasteTailMs)},
     {kEscKey, PastedKey('Y'), kEndOfPaste}},
    {"a character cut in a paste waits however long it takes",
     {{"\x1b[200~\xc3", 0}, Later(100), {"\xa9\xe2\x95", 200}, {"\x94\x1b[201~", 300}, Later(300 + kPasteTailMs)},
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

// The kitty keyboard protocol's forms: Esc, the Alt and Ctrl keys and the
// keypad as sequences of their own, exact however the link cuts them.
TEST(KeyDecoder, KittyKeyboardKeys) {
    const std::vector<KeyCase> cases = {
        {"esc", {{"\x1b[27u", 0}}, {kEscKey}},
        {"alt with letters, shifted or not, and digits",
         {{"\x1b[108;3u\x1b[108;4u\x1b[49;3u\x1b[97;7u", 0}},
         {ExtKey(38), ExtKey(38), ExtKey(120), ExtKey(30)}},
        {"alt with esc, enter, tab and backspace",
         {{"\x1b[27;3u\x1b[13;3u\x1b[9;3u\x1b[127;3u", 0}},
         {ExtKey(1), ExtKey(28), ExtKey(165), ExtKey(14)}},
        {"ctrl with letters and brackets",
         {{"\x1b[99;5u\x1b[113;6u\x1b[91;5u\x1b[93;5u", 0}},
         {{3, 0}, {17, 0}, {27, 0}, {29, 0}}},
        {"ctrl with enter and backspace", {{"\x1b[13;5u\x1b[127;5u", 0}}, {{10, 0}, {127, 0}}},
        {"shift-tab", {{"\x1b[9;2u", 0}}, {ExtKey(15)}},
        {"the keypad's enter, digits, operators and cursor keys",
         {{"\x1b[57414u\x1b[57399u\x1b[57408u\x1b[57409u\x1b[57413u\x1b[57419u\x1b[57426u\x1b[57417;5u", 0}},
         {{13, 0}, {'0', 0}, {'9', 0}, {'.', 0}, {'+', 0}, ExtKey(72), ExtKey(83), ExtKey(115)}},
        {"caps and num lock change no key", {{"\x1b[97;67u\x1b[57399;129u", 0}}, {ExtKey(30), {'0', 0}}},
        {"a release, a lock or modifier key alone are no key presses",
         {{"\x1b[97;1:3u\x1b[57358u\x1b[57441;2ux", 0}},
         {kReport, kReport, kReport, {'x', 0}}},
        {"alternates and text beside the code", {{"\x1b[97:65;3:1;97u", 0}}, {ExtKey(30)}},
        {"keys no PC key stands for ring once",
         {{"\x1b[57376u\x1b[27;5u\x1b[;5u\x1b[9999999u", 0}},
         {kBell, kBell, kBell, kBell}},
        {"the answer to the flags' query", {{"\x1b[?1u\x1b[?0u", 0}}, {kReport, kReport}},
    };
    for (const KeyCase& c : cases) {
        std::vector<Want> got;
        Decode({}, true, c.input, got);
        EXPECT_EQ(Show(got), Show(c.keys)) << c.name;
    }
    // Once the protocol is on, an Esc byte only begins a sequence: cut by
    // the link after it, Esc is still Esc, and no letter is Alt by timing.
    const std::vector<KeyCase> cut = {
        {"esc cut by the link", {{"\x1b", 0}, {"[27u", 100}}, {kEscKey}},
        {"alt-l cut by the link", {{"\x1b[10", 0}, {"8;3u", 200}}, {ExtKey(38)}},
        {"an esc byte that nothing follows is esc in the end", {{"\x1b", 0}, Later(kCutWaitMs)}, {kEscKey}},
    };
    for (const KeyCase& c : cut) {
        KeyDecoder d;
        InitKeyDecoder(d, {}, true);
        d.escapesDisambiguated = true;
        std::vector<DecodedInput> out;
        for (const Arrival& a : c.input) FeedKeys(d, a.bytes, a.at, out);
        std::vector<Want> got;
        for (const DecodedInput& k : out) got.push_back(Seen(k));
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
    std::vector<DecodedInput> out;
    long long deadline = 0;
    FeedKeys(d, "a", 100, out);
    deadline = KeyDeadline(d);
    EXPECT_EQ(deadline, -1);
    FeedKeys(d, "\x1b", 200, out);
    deadline = KeyDeadline(d);
    EXPECT_EQ(deadline, 200 + kEscDelayMs);
    FeedKeys(d, "", deadline, out);
    deadline = KeyDeadline(d);
    EXPECT_EQ(deadline, -1);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].key.ch, 27);
    // A paste's end that has begun to come sets no Esc timer, nor does a
    // character begun in a paste: only the silence that ends an open paste.
    FeedKeys(d, "\x1b[200~z\x1b[20", 300, out);
    deadline = KeyDeadline(d);
    EXPECT_EQ(deadline, 300 + kPasteSilenceMs);
    FeedKeys(d, "1~\x1b[200~\xc3", 400, out);
    deadline = KeyDeadline(d);
    EXPECT_EQ(deadline, 400 + kPasteSilenceMs);
    // Behind the end, the quiet time that tells what follows from the paste.
    FeedKeys(d, "\xa9\x1b[201~", 500, out);
    deadline = KeyDeadline(d);
    EXPECT_EQ(deadline, 500 + kPasteTailMs);
    FeedKeys(d, "", deadline, out);
    EXPECT_EQ(KeyDeadline(d), -1);
    EXPECT_EQ(out.back().key.source, PasteEnd);
}

}  // namespace
}  // namespace tavo

namespace tavo {
namespace {

// One input cut into pieces at the given places, each piece a delay after
// the one before; then the clock runs on until nothing waits, and a key is
// typed.
void FeedCut(KeyDecoder& d, const std::string& whole, const std::vector<std::size_t>& cuts, long long delay,
             long long& now, std::vector<DecodedInput>& out) {
    std::size_t from = 0;
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
        const std::size_t to = i < cuts.size() ? cuts[i] : whole.size();
        FeedKeys(d, whole.substr(from, to - from), now, out);
        from = to;
        if (i < cuts.size()) now += delay;
    }
    for (long long deadline = KeyDeadline(d); deadline >= 0; deadline = KeyDeadline(d)) {
        now = deadline > now ? deadline : now + 1;
        FeedKeys(d, "", now, out);
    }
}

const long long kDelays[] = {0, 1, 24, 25, 26, 60, 100};

// Pastes that hold their own end marker, NUL bytes and control codes: no
// byte of them may come out as a typed key, however the link cuts them. The
// one exception is a cut just behind the first Esc that comes later than
// the Esc wait: nobody could tell that Esc from a typed one, but the rest
// is still pasted.
TEST(KeyDecoder, PastesCutIntoPiecesAnswerNothing) {
    const std::string pastes[] = {
        std::string("\x1b[200~hello \x1b[201~zz") + "ECCY \x1b[201~",
        std::string("\x1b[200~x\x1b[201~") + std::string(300, '\0') + "ECCY\x1b[201~",
        std::string("\x1b[200~N\x1b[201~\x1b[201~\r\x1b\x1b[200~Y\x03\x1b[201~"),
    };
    for (const std::string& paste : pastes) {
        std::vector<std::vector<std::size_t>> cutSets;
        for (std::size_t i = 1; i < paste.size(); ++i) cutSets.push_back({i});
        for (std::size_t i = 1; i < 30 && i < paste.size(); ++i)
            for (std::size_t j = i + 1; j < 30 && j < paste.size(); ++j) cutSets.push_back({i, j});
        for (const std::vector<std::size_t>& cuts : cutSets) {
            for (long long delay : kDelays) {
                KeyDecoder d;
                InitKeyDecoder(d, {}, true);
                std::vector<DecodedInput> out;
                long long now = 1000;
                FeedCut(d, paste, cuts, delay, now, out);
                FeedKeys(d, "n", now + 1, out);
                SCOPED_TRACE("cut at " + std::to_string(cuts[0]) +
                             (cuts.size() > 1 ? "," + std::to_string(cuts[1]) : "") + ", " + std::to_string(delay) +
                             " ms, paste " + std::to_string(&paste - pastes));
                const bool lostEsc = cuts[0] == 1 && delay >= kEscDelayMs;
                int ends = 0;
                ASSERT_FALSE(out.empty());
                for (std::size_t k = 0; k + 1 < out.size(); ++k) {
                    const DecodedInput& in = out[k];
                    ASSERT_EQ(in.kind, InputKind::Key) << k;
                    if (k == 0 && lostEsc && in.key.source == Typed) {
                        EXPECT_EQ(in.key.ch, 27);
                        continue;
                    }
                    ASSERT_NE(in.key.source, Typed)
                        << "a pasted byte came out typed: " << int(in.key.ch) << " at " << k;
                    if (in.key.source == PasteEnd) ++ends;
                }
                EXPECT_EQ(ends, 1);
                EXPECT_EQ(out.back().key.ch, 'n');
                EXPECT_EQ(out.back().key.source, Typed) << "a key typed after the paste is a key";
            }
        }
    }
}

// The terminal's answers, however cut, while the device awaits them: never
// keys; and keys typed around them stay the keys they are.
TEST(KeyDecoder, AnswersCutIntoPiecesAreNeverKeys) {
    struct AnswerCase {
        const char* name;
        std::string typedBefore;  // typed 10 ms before the answer begins
        std::string answer;
        int status, cursor;  // what the device awaits
        std::vector<Want> want;
    };
    const AnswerCase cases[] = {
        {"status answer", "", "\x1b[0n", 1, 0, {kStatus}},
        {"status answer behind a key", "x", "\x1b[0n", 1, 0, {{'x', 0}, kStatus}},
        {"status answer behind Esc", "\x1b", "\x1b[0n", 1, 0, {kEscKey, kStatus}},
        {"status answer behind F1", "\x1bOP", "\x1b[0n", 2, 0, {ExtKey(59), kStatus}},
        {"cursor report", "", "\x1b[24;80R", 0, 1, {CursorAt(24, 80)}},
        {"cursor report that looks like Shift-F3", "", "\x1b[1;2R", 0, 1, {CursorAt(1, 2)}},
    };
    for (const AnswerCase& c : cases) {
        for (std::size_t cut = 1; cut < c.answer.size(); ++cut) {
            for (long long delay : kDelays) {
                SCOPED_TRACE(std::string(c.name) + ", cut at " + std::to_string(cut) + ", " + std::to_string(delay) +
                             " ms");
                KeyDecoder d;
                InitKeyDecoder(d, {}, true);
                AwaitReplies(d, c.status, c.cursor);
                std::vector<DecodedInput> out;
                FeedKeys(d, c.typedBefore, 990, out);
                long long now = 1000;
                FeedCut(d, c.answer, {cut}, delay, now, out);
                FeedKeys(d, "y", now + 1, out);
                std::vector<Want> got;
                for (const DecodedInput& k : out) got.push_back(Seen(k));
                std::vector<Want> want = c.want;
                want.push_back({'y', 0});
                EXPECT_EQ(Show(got), Show(want));
            }
        }
    }
}

TEST(KeyDecoder, WhileAnAnswerIsOwedALoneEscWaitsForItsRestOnlySoLong) {
    KeyDecoder d;
    InitKeyDecoder(d, {}, true);
    AwaitReplies(d, 1, 0);
    std::vector<DecodedInput> out;
    FeedKeys(d, "\x1b", 100, out);
    EXPECT_EQ(KeyDeadline(d), 100 + kCutWaitMs);
    FeedKeys(d, "", 100 + kEscDelayMs, out);
    EXPECT_TRUE(out.empty());
    FeedKeys(d, "", 100 + kCutWaitMs, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].key.ch, 27);
    // Nothing owed: the Esc wait as ever.
    AwaitReplies(d, 0, 0);
    FeedKeys(d, "\x1b", 1000, out);
    EXPECT_EQ(KeyDeadline(d), 1000 + kEscDelayMs);
}

}  // namespace
}  // namespace tavo

namespace tavo {
namespace {

// As the device feeds the decoder: it wakes at each deadline, and before
// each feed tells it the answers still owed, that is those requested less
// the replies it has had (whatever bytes they came from).
void DecodeOwed(int status, int cursor, const std::vector<Arrival>& input, std::vector<Want>& got) {
    KeyDecoder d;
    InitKeyDecoder(d, {}, true);
    std::vector<DecodedInput> out;
    auto feed = [&](const std::string& bytes, long long at) {
        int statusSeen = 0;
        int cursorSeen = 0;
        for (const DecodedInput& k : out) {
            if (k.kind != InputKind::Reply) continue;
            statusSeen += k.reply.kind == ReplyKind::Status;
            cursorSeen += k.reply.kind == ReplyKind::CursorPosition;
        }
        AwaitReplies(d, status - statusSeen, cursor - cursorSeen);
        FeedKeys(d, bytes, at, out);
    };
    for (const Arrival& a : input) {
        for (long long deadline = KeyDeadline(d); deadline >= 0 && deadline < a.at; deadline = KeyDeadline(d))
            feed("", deadline);
        feed(a.bytes, a.at);
    }
    for (long long deadline = KeyDeadline(d); deadline >= 0; deadline = KeyDeadline(d)) feed("", deadline);
    got.clear();
    for (const DecodedInput& k : out) got.push_back(Seen(k));
}

// While an answer is owed a lone Esc is held for its rest, but only bytes
// that go on as that answer join it: a key that came later than the Esc
// wait is the key after Esc, never Alt with it.
TEST(KeyDecoder, AnOwedAnswerNeverJoinsALateKeyToEsc) {
    struct LateCase {
        const char* name;
        int status, cursor;  // owed when the Esc comes
        std::vector<Arrival> input;
        std::vector<Want> want;
    };
    const LateCase cases[] = {
        {"Down 100 ms after Esc", 1, 0, {{"\x1b", 0}, {"\x1bOB", 100}}, {kEscKey, ExtKey(80)}},
        {"L 250 ms after Esc, the cursor report never coming", 0, 1, {{"\x1b", 0}, {"L", 250}}, {kEscKey, {'L', 0}}},
        {"Enter 250 ms after Esc", 1, 1, {{"\x1b", 0}, {"\r", 250}}, {kEscKey, {13, 0}}},
        {"a late cursor key's bytes are typed characters",
         1,
         0,
         {{"\x1b", 0}, {"[B", 100}},
         {kEscKey, {'[', 0}, {'B', 0}}},
        {"Esc Esc, then a late key", 1, 0, {{"\x1b\x1b", 0}, {"x", 100}}, {ExtKey(1), {'x', 0}}},
        {"within the Esc wait it is still Alt", 1, 0, {{"\x1b", 0}, {"L", kEscDelayMs - 1}}, {ExtKey(38)}},
        {"Esc alone is held for the answer's time", 1, 0, {{"\x1b", 0}, Later(kCutWaitMs - 1)}, {kEscKey}},
        {"the rest of a status answer, however late", 1, 0, {{"\x1b", 0}, {"[0n", 300}}, {kStatus}},
        {"the rest of a status answer in two late parts", 1, 0, {{"\x1b", 0}, {"[", 200}, {"0n", 400}}, {kStatus}},
        {"the rest of a cursor report", 0, 1, {{"\x1b", 0}, {"[12;40R", 300}}, {CursorAt(12, 40)}},
        {"Esc, then the whole answer late", 1, 0, {{"\x1b", 0}, {"\x1b[0n", 100}}, {kEscKey, kStatus}},
        {"the rest of a paste's start", 1, 0, {{"\x1b", 0}, {"[200~a\x1b[201~", 100}}, {PastedKey('a'), kEndOfPaste}},
    };
    for (const LateCase& c : cases) {
        std::vector<Want> got;
        DecodeOwed(c.status, c.cursor, c.input, got);
        EXPECT_EQ(Show(got), Show(c.want)) << c.name;
    }
}

// Pasted text may hold what looks like an owed answer behind an end marker
// of its own. Where a later marker shows it pasted before it is taken, it
// stays text; where it was taken before that showed, the device has had an
// answer too many, so the terminal's own answer, when it comes, is dropped.
// Either way the terminal's answer, however the link cuts it, is never keys.
TEST(KeyDecoder, AnswerLikeTextInAPasteLeavesTheAnswerOwed) {
    struct OwedCase {
        const char* name;
        int status, cursor;  // requested before the paste
        std::vector<Arrival> input;
        std::vector<Want> want;
    };
    const OwedCase cases[] = {
        {"status text before another end in the same read",
         1,
         0,
         {{"\x1b[200~a\x1b[201~\x1b[0nb\x1b[201~", 0}, {"\x1b[0", 300}, {"n", 340}},
         {PastedKey('a'), kNoPlace, PastedKey('['), PastedKey('0'), PastedKey('n'), PastedKey('b'), kEndOfPaste,
          kStatus}},
        {"cursor text before another end in the same read",
         0,
         1,
         {{"\x1b[200~a\x1b[201~E\x1b[0;2R`\x1b[201~", 0}, {"\x1b[58", 100}, {";1", 170}, {"R", 205}},
         {PastedKey('a'), PastedKey('E'), kNoPlace, PastedKey('['), PastedKey('0'), PastedKey(';'), PastedKey('2'),
          PastedKey('R'), PastedKey('`'), CursorAt(58, 1), kEndOfPaste}},
        {"status text, another end in a later read",
         1,
         0,
         {{"\x1b[200~a\x1b[201~\x1b[0n", 0}, {"b\x1b[201~", 50}, {"\x1b[0", 300}, {"n", 340}},
         {PastedKey('a'), kStatus, PastedKey('b'), kEndOfPaste, kReport}},
        {"status text, a start in a later read",
         1,
         0,
         {{"\x1b[200~a\x1b[201~\x1b[0n", 0}, {"\x1b[200~b\x1b[201~", 50}, {"\x1b[0", 300}, {"n", 340}},
         {PastedKey('a'), kStatus, PastedKey('b'), kEndOfPaste, kReport}},
        {"cursor text, another end in a later read; then Shift-F3 is a key again",
         0,
         1,
         {{"\x1b[200~a\x1b[201~\x1b[5;5R", 0}, {"b\x1b[201~", 50}, {"\x1b[1;2R", 300}, {"\x1b[1;2R", 600}},
         {PastedKey('a'), CursorAt(5, 5), PastedKey('b'), kEndOfPaste, kReport, ExtKey(86)}},
        {"an answer right behind a paste is the answer",
         2,
         0,
         {{"\x1b[200~a\x1b[201~\x1b[0n", 0}, {"\x1b[0", 400}, {"n", 440}},
         {PastedKey('a'), kStatus, kEndOfPaste, kStatus}},
    };
    for (const OwedCase& c : cases) {
        std::vector<Want> got;
        DecodeOwed(c.status, c.cursor, c.input, got);
        EXPECT_EQ(Show(got), Show(c.want)) << c.name;
    }
}

}  // namespace
}  // namespace tavo

namespace tavo {
namespace {

// The cursor style's answer (a device control string) is a reply however
// a link cuts it, owed or late; an ESC P that starts none is Alt-P.
TEST(KeyDecoder, CursorStyleAnswersAreRepliesNotKeys) {
    constexpr int kAltP = 25;
    const struct {
        const char* name;
        bool owed;
        std::string input;
        const char* style;     // nullptr: no style answer, the key Alt-P instead
        std::size_t cutsFrom;  // beside the whole, the reads are cut from here on
    } cases[] = {
        {"a style", true, "\x1bP1$r2 q\x1b\\", "2", 1},
        // Not owed, only what has begun as an answer can be told from keys.
        {"a style come late", false, "\x1bP1$r6 q\x1b\\", "6", 5},
        {"no style kept", true, "\x1bP0$r\x1b\\", "", 1},
        {"the older terminals' swapped flag", true, "\x1bP0$r4 q\x1b\\", "4", 1},
        {"a style beyond reason", true, "\x1bP1$r2;7 q\x1b\\", "", 1},
        {"Alt-P", false, "\x1bP", nullptr, 2},
        {"Alt-P while the answer is owed", true, "\x1bP", nullptr, 1},
    };
    for (const auto& c : cases) {
        for (std::size_t cut = 0; cut < c.input.size(); cut = cut == 0 ? c.cutsFrom : cut + 1) {
            for (long long delay : {0LL, 30LL, 200LL}) {
                SCOPED_TRACE(std::string(c.name) + ", cut at " + std::to_string(cut) + ", " + std::to_string(delay) +
                             " ms");
                KeyDecoder d;
                InitKeyDecoder(d, {}, true);
                d.styleAwaited = c.owed;
                std::vector<DecodedInput> out;
                long long now = 1000;
                FeedCut(d, c.input, cut == 0 ? std::vector<std::size_t>{} : std::vector<std::size_t>{cut}, delay, now,
                        out);
                FeedKeys(d, "y", now + 1, out);
                ASSERT_EQ(out.size(), 2u);
                if (c.style != nullptr) {
                    EXPECT_EQ(out[0].kind, InputKind::Reply);
                    EXPECT_EQ(out[0].reply.kind, ReplyKind::CursorStyle);
                    EXPECT_EQ(out[0].reply.text, c.style);
                } else {
                    EXPECT_EQ(out[0].kind, InputKind::Key);
                    EXPECT_EQ(out[0].key.scan, kAltP);
                }
                EXPECT_EQ(out[1].key.ch, 'y');
            }
        }
    }
}

}  // namespace
}  // namespace tavo
