// The key decoder: bytes with the times they came, against the PC keys.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/key.h"
#include "platform/keys.h"

namespace tavo {
namespace {

// One arrival of bytes at a time in ms; empty bytes: only the clock moves.
struct Arrival {
    std::string bytes;
    long long at;
};

// A decoded key in the table's terms: the key and the source it came
// with; or a refusal (the bell) or a reply, which are no keys.
enum What { IsKey, IsBell, IsStatus, IsCursor, IsReport, IsColour };
struct Want {
    constexpr Want(Key k, int from = Typed, int kind = IsKey) : key(k), source(from), what(kind) {}
    Key key;
    int source;
    int what;
    int row = 0, col = 0;  // IsCursor
};
constexpr Want kBell{Key{}, Typed, IsBell};
constexpr Want kStatus{Key{}, Typed, IsStatus};
constexpr Want kReport{Key{}, Typed, IsReport};
constexpr Want kColour{Key{}, Typed, IsColour};
Want CursorAt(int row, int col) {
    Want w{Key{}, Typed, IsCursor};
    w.row = row;
    w.col = col;
    return w;
}

Want Seen(const DecodedInput& k) {
    if (k.Kind == InputKind::Refused) return kBell;
    if (k.Kind == InputKind::Key) return Want{k.Press.AsKey(), k.Press.source};
    if (k.Reply.Kind == ReplyKind::Status) return kStatus;
    if (k.Reply.Kind == ReplyKind::CursorPosition) return CursorAt(k.Reply.Row, k.Reply.Col);
    if (k.Reply.Kind == ReplyKind::CursorColour) return kColour;
    return kReport;
}

struct KeyCase {
    const char* name;
    std::vector<Arrival> input;
    std::vector<Want> keys;
};

void Decode(const std::vector<KeySequence>& terminal, bool utf8, const std::vector<Arrival>& input,
            std::vector<Want>& got) {
    KeyDecoder d = KeyDecoderFor(terminal, utf8);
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
             (w.what == IsCursor ? std::to_string(w.row) + "," + std::to_string(w.col)
              : w.what == IsKey  ? DescribeKey(w.key)
                                 : "") +
             (w.source == Pasted ? ",pasted" : "") + (w.source == PasteEnd ? ",end" : "") + ")";
    return s;
}

Want PastedKey(std::uint8_t ch) { return Want{Key::Char(ch), Pasted}; }
constexpr Want kNoPlace{Key{}, Pasted};  // a pasted character with no place in a setting
constexpr Want kEndOfPaste{Key{}, PasteEnd};
// The clock moved past the Esc delay with nothing new.
Arrival Later(long long at) { return Arrival{"", at}; }

const std::vector<KeyCase> kCases = {
    // xterm, normal cursor keys
    {"xterm arrows", {{"\x1b[A\x1b[B\x1b[C\x1b[D", 0}}, {Key::Up, Key::Down, Key::Right, Key::Left}},
    {"xterm home end", {{"\x1b[H\x1b[F", 0}}, {Key::Home, Key::End}},
    {"xterm F1..F4", {{"\x1bOP\x1bOQ\x1bOR\x1bOS", 0}}, {Key::F1, Key::F2, Key::F3, Key::F4}},
    {"xterm F5..F10",
     {{"\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", 0}},
     {Key::F5, Key::F6, Key::F7, Key::F8, Key::F9, Key::F10}},
    {"xterm ins del pgup pgdn", {{"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", 0}}, {Key::Ins, Key::Del, Key::PgUp, Key::PgDn}},
    {"xterm ctrl keys", {{"\x1b[1;5D\x1b[1;5C\x1b[1;5F", 0}}, {Key::CtrlLeft, Key::CtrlRight, Key::CtrlEnd}},
    // xterm, application cursor keys
    {"xterm application arrows",
     {{"\x1bOA\x1bOB\x1bOC\x1bOD\x1bOH\x1bOF", 0}},
     {Key::Up, Key::Down, Key::Right, Key::Left, Key::Home, Key::End}},
    // rxvt
    {"rxvt F1 home end", {{"\x1b[11~\x1b[7~\x1b[8~", 0}}, {Key::F1, Key::Home, Key::End}},
    {"rxvt ctrl keys", {{"\x1bOd\x1bOc\x1b[8^", 0}}, {Key::CtrlLeft, Key::CtrlRight, Key::CtrlEnd}},
    // tmux and screen
    {"tmux home end", {{"\x1b[1~\x1b[4~", 0}}, {Key::Home, Key::End}},
    // Linux console
    {"linux F1..F5", {{"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", 0}}, {Key::F1, Key::F2, Key::F3, Key::F4, Key::F5}},
    // Ordinary and control keys
    {"enter tab backspace", {{"\r\t\x7f\b", 0}}, {Key::Enter, Key::Tab, Key::Backspace, Key::Backspace}},
    {"ctrl letters reach the program",
     {{"\x01\x03\x11\x13\x16\x19\x1a", 0}},
     {Key::Char(1), Key::Char(3), Key::Char(17), Key::Char(19), Key::Char(22), Key::Char(25), Key::Char(26)}},
    {"line feed is Ctrl-J, not Enter", {{"\n", 0}}, {Key::Char(10)}},
    {"NUL is no key", {{std::string("a\0b", 3), 0}}, {Key::Char('a'), Key::Char('b')}},
    // Esc and its timing
    {"esc alone waits for the delay", {{"\x1b", 0}, Later(24)}, {}},
    {"esc alone after the delay", {{"\x1b", 0}, Later(25)}, {Key::Esc}},
    {"esc, then a letter after the delay, stays two keys", {{"\x1b", 0}, {"r", 30}}, {Key::Esc, Key::Char('r')}},
    {"sequence split across reads", {{"\x1b", 0}, {"[", 5}, {"A", 10}}, {Key::Up}},
    {"split sequence with a long gap overall", {{"\x1b", 0}, {"[1;", 20}, {"5D", 40}}, {Key::CtrlLeft}},
    {"esc, then a sequence-like key too late", {{"\x1b", 0}, {"[A", 40}}, {Key::Esc, Key::Char('['), Key::Char('A')}},
    {"incomplete sequence times out with one bell", {{"\x1b[1;", 0}, Later(30)}, {kBell}},
    {"a broken sequence rings, the key after it counts", {{"\x1b[1\x1b[A", 0}}, {kBell, Key::Up}},
    {"esc followed by F1", {{"\x1b", 0}, {"\x1bOP", 30}}, {Key::Esc, Key::F1}},
    // Alt keys are the PC's extended Alt keys, never Esc and a key
    {"alt with letters",
     {{"\x1br\x1bq\x1bL\x1b"
       "a\x1bz\x1bM\x1bp",
       0}},
     {Key::AltR, Key::AltQ, Key::AltL, Key::AltA, Key::AltZ, Key::AltM, Key::AltP}},
    {"alt with digits and punctuation",
     {{"\x1b"
       "1\x1b"
       "9\x1b"
       "0\x1b-\x1b=\x1b;\x1b,\x1b/",
       0}},
     {Key::Alt1, Key::Alt9, Key::Alt0, Key::AltMinus, Key::AltEquals, Key::AltSemicolon, Key::AltComma, Key::AltSlash}},
    {"alt with enter, backspace, tab and esc",
     {{"\x1b\r\x1b\x7f\x1b\b\x1b\t\x1b\x1b", 0}, Later(30)},
     {Key::AltEnter, Key::AltBackspace, Key::AltBackspace, Key::AltTab, Key::AltEsc}},
    {"alt with a key the PC has no alt code for",
     {{"\x1b\x01\x1b!\x1b\xc3\xa9x", 0}},
     {kBell, kBell, kBell, Key::Char('x')}},
    {"alt-shift-o and alt-[ once nothing follows",
     {{"\x1bO", 0}, Later(25), {"\x1b[", 100}, Later(100 + kCutWaitMs)},
     {Key::AltO, Key::AltLeftBracket}},
    {"alt with keys that are sequences",
     {{"\x1b\x1bOP\x1b\x1b[21~\x1b\x1b[A\x1b\x1b[3~\x1b\x1bOM", 0}},
     {Key::AltF1, Key::AltF10, Key::AltUp, Key::AltDel, Key::AltEnter}},
    {"xterm's modifier forms",
     {{"\x1b[1;3P\x1b[15;3~\x1b[1;3A\x1b[1;3D\x1b[3;3~\x1b[1;3H\x1b[6;3~\x1b[1;9B", 0}},
     {Key::AltF1, Key::AltF5, Key::AltUp, Key::AltLeft, Key::AltDel, Key::AltHome, Key::AltPgDn, Key::AltDown}},
    {"shift and ctrl with function and cursor keys",
     {{"\x1b[1;2P\x1b[1;5S\x1b[21;2~\x1b[23~\x1b[24;5~\x1b[1;5A\x1b[1;2A\x1b[5;5~\x1b[1;5H", 0}},
     {Key::ShiftF1, Key::CtrlF4, Key::ShiftF10, Key::F11, Key::CtrlF12, Key::CtrlUp, Key::Up, Key::CtrlPgUp,
      Key::CtrlHome}},
    {"esc then a paste is esc and the paste",
     {{"\x1b\x1b[200~a\x1b[201~", 0}, Later(kPasteTailMs)},
     {Key::Esc, PastedKey('a'), kEndOfPaste}},
    // Keys that came dropped before
    {"shift-tab is scan 15", {{"\x1b[Z", 0}}, {Key::ShiftTab}},
    {"the application keypad",
     {{"\x1bOM\x1bOp\x1bOq\x1bOu\x1bOy\x1bOn\x1bOk\x1bOm\x1bOj\x1bOo", 0}},
     {Key::Enter, Key::Char('0'), Key::Char('1'), Key::Char('5'), Key::Char('9'), Key::Char('.'), Key::Char('+'),
      Key::Char('-'), Key::Char('*'), Key::Char('/')}},
    {"st outside keypad-transmit mode", {{"\x1b[4h\x1b[P\x1b[J", 0}}, {Key::Ins, Key::Del, Key::CtrlEnd}},
    {"rxvt's shift and ctrl forms",
     {{"\x1b[2$\x1b[5^\x1bOa\x1b[a\x1b[25~\x1b[8@", 0}},
     {Key::Ins, Key::CtrlPgUp, Key::CtrlUp, Key::Up, Key::ShiftF3, Key::CtrlEnd}},
    {"a complete sequence no key stands for rings once",
     {{"\x1b[E\x1b[99~\x1bOE\x1b[57376;3u\x1b[201~\x1b[1 q", 0}},
     {kBell, kBell, kBell, kBell, kBell, kBell}},
    {"a sequence that never ends rings once", {{"\x1b[" + std::string(40, '1') + "~x", 0}}, {kBell, Key::Char('x')}},
    // What the terminal reports is no key
    {"reports are replies",
     {{"\x1b[?1;2c\x1b[<0;3;4Mx\x1b[I\x1b[O\x1b[?2004;1$y", 0}},
     {kReport, kReport, Key::Char('x'), kReport, kReport, kReport}},
    {"a status answer is a reply", {{"a\x1b[0nb\x1b[3n", 0}}, {Key::Char('a'), kStatus, Key::Char('b'), kStatus}},
    {"a cursor colour, ended by BEL or ST",
     {{"\x1b]12;rgb:0000/0000/0000\a\x1b]12;#ffffff\x1b\\", 0}},
     {kColour, kColour}},
    {"a cursor colour cut by the link", {{"\x1b]12;rgb:00", 0}, {"00/0000/0000\a", 100}}, {kColour}},
    {"other texts a terminal reports", {{"\x1b]11;rgb:ffff/ffff/ffff\a", 0}}, {kReport}},
    {"alt-] alone", {{"\x1b]", 0}, Later(kCutWaitMs)}, {Key::AltRightBracket}},
    {"a report cut short for good rings once",
     {{"\x1b]12;rgb", 0}, Later(kCutWaitMs), {"r", kCutWaitMs + 1}},
     {kBell, Key::Char('r')}},
    {"a cursor report nobody asked for", {{"\x1b[24;80R\x1b[1;2R", 0}}, {kReport, Key::ShiftF3}},
    // Bracketed paste: the end of a paste is known once the link is quiet
    // behind its end marker.
    {"pasted text, then a typed key",
     {{"\x1b[200~aB\x1b[201~", 0}, {"c", 40}, Later(40 + kPasteTailMs)},
     {PastedKey('a'), PastedKey('B'), kEndOfPaste, Key::Char('c')}},
    {"a typed key after the paste's quiet time",
     {{"\x1b[200~a\x1b[201~", 0}, {"c", kPasteTailMs}},
     {PastedKey('a'), kEndOfPaste, Key::Char('c')}},
    // A terminal that leaves the end in the pasted text: what follows it in
    // the same read is pasted too, and so is what comes in later reads
    // before another marker.
    {"an end inside the pasted text",
     {{"\x1b[200~x\x1b[201~y\x1b[201~Y\r", 0}, {"n", 40}, Later(40 + kPasteTailMs)},
     {PastedKey('x'), PastedKey('y'), PastedKey('Y'), kNoPlace, kEndOfPaste, Key::Char('n')}},
    {"an end inside the pasted text, the rest in a later read",
     {{"\x1b[200~hello \x1b[201~zz", 0}, {"ECCY \x1b[201~", 60}, Later(60 + kPasteTailMs)},
     {PastedKey('h'), PastedKey('e'), PastedKey('l'), PastedKey('l'), PastedKey('o'), PastedKey(' '), PastedKey('z'),
      PastedKey('z'), PastedKey('E'), PastedKey('C'), PastedKey('C'), PastedKey('Y'), PastedKey(' '), kEndOfPaste}},
    {"two pastes in one read",
     {{"\x1b[200~a\x1b[201~\x1b[200~b\x1b[201~", 0}, Later(kPasteTailMs)},
     {PastedKey('a'), PastedKey('b'), kEndOfPaste}},
    {"an end inside the pasted text, the rest cut by the link",
     {{"\x1b[200~x\x1b[201~y\x1b[20", 0}, {"1~", 300}, {"n", 340}, Later(340 + kPasteTailMs)},
     {PastedKey('x'), PastedKey('y'), kEndOfPaste, Key::Char('n')}},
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
     {PastedKey('a'), PastedKey('b'), PastedKey('c'), kEndOfPaste, Key::Char('y')}},
    {"a silent paste's unfinished end has no place",
     {{"\x1b[200~x\x1b[20", 0}, {"\x1bOP", kPasteSilenceMs}},
     {PastedKey('x'), kNoPlace, kEndOfPaste, Key::F1}},
    {"a paste's start split across reads",
     {{"\x1b[20", 0}, {"0~y\x1b[201~", 100}, Later(100 + kPasteTailMs)},
     {PastedKey('y'), kEndOfPaste}},
    {"a paste's start cut behind its esc: the esc is lost, the text still pasted",
     {{"\x1b", 0}, {"[200~Y\x1b[201~", 100}, Later(100 + kPasteTailMs)},
     {Key::Esc, PastedKey('Y'), kEndOfPaste}},
    {"a character cut in a paste waits however long it takes",
     {{"\x1b[200~\xc3", 0}, Later(100), {"\xa9\xe2\x95", 200}, {"\x94\x1b[201~", 300}, Later(300 + kPasteTailMs)},
     {PastedKey(130), PastedKey(201), kEndOfPaste}},
    // Typed characters
    {"latin letters",
     {{"\xc3\xa9\xc3\xbc\xc2\xa3\xc2\xbd", 0}},
     {Key::Char(130), Key::Char(129), Key::Char(156), Key::Char(171)}},
    {"box and block characters", {{"\xe2\x95\x94\xe2\x96\x88", 0}}, {Key::Char(201), Key::Char(219)}},
    {"utf-8 split across reads", {{"\xc3", 0}, {"\xa9", 3}}, {Key::Char(130)}},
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
        {"esc", {{"\x1b[27u", 0}}, {Key::Esc}},
        {"alt with letters, shifted or not, and digits",
         {{"\x1b[108;3u\x1b[108;4u\x1b[49;3u\x1b[97;7u", 0}},
         {Key::AltL, Key::AltL, Key::Alt1, Key::AltA}},
        {"alt with esc, enter, tab and backspace",
         {{"\x1b[27;3u\x1b[13;3u\x1b[9;3u\x1b[127;3u", 0}},
         {Key::AltEsc, Key::AltEnter, Key::AltTab, Key::AltBackspace}},
        {"ctrl with letters and brackets",
         {{"\x1b[99;5u\x1b[113;6u\x1b[91;5u\x1b[93;5u", 0}},
         {Key::Char(3), Key::Char(17), Key::Esc, Key::Char(29)}},
        {"ctrl with enter and backspace", {{"\x1b[13;5u\x1b[127;5u", 0}}, {Key::Char(10), Key::Char(127)}},
        {"shift-tab", {{"\x1b[9;2u", 0}}, {Key::ShiftTab}},
        {"the keypad's enter, digits, operators and cursor keys",
         {{"\x1b[57414u\x1b[57399u\x1b[57408u\x1b[57409u\x1b[57413u\x1b[57419u\x1b[57426u\x1b[57417;5u", 0}},
         {Key::Enter, Key::Char('0'), Key::Char('9'), Key::Char('.'), Key::Char('+'), Key::Up, Key::Del,
          Key::CtrlLeft}},
        {"caps and num lock change no key", {{"\x1b[97;67u\x1b[57399;129u", 0}}, {Key::AltA, Key::Char('0')}},
        {"a release, a lock or modifier key alone are no key presses",
         {{"\x1b[97;1:3u\x1b[57358u\x1b[57441;2ux", 0}},
         {kReport, kReport, kReport, Key::Char('x')}},
        {"alternates and text beside the code", {{"\x1b[97:65;3:1;97u", 0}}, {Key::AltA}},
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
        {"esc cut by the link", {{"\x1b", 0}, {"[27u", 100}}, {Key::Esc}},
        {"alt-l cut by the link", {{"\x1b[10", 0}, {"8;3u", 200}}, {Key::AltL}},
        {"an esc byte that nothing follows is esc in the end", {{"\x1b", 0}, Later(kCutWaitMs)}, {Key::Esc}},
    };
    for (const KeyCase& c : cut) {
        KeyDecoder d = KeyDecoderFor({}, true);
        d.EscapesDisambiguated = true;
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
    Decode({KeySequence{"\x1bOA", Key::F1}}, true, {{"\x1bOA\x1b[A", 0}}, got);
    EXPECT_EQ(Show(got), Show({Key::F1, Key::Up}));
}

TEST(KeyDecoder, WithoutUtf8HighBytesAreLatin1) {
    std::vector<Want> got;
    Decode({}, false, {{"\xe9\xa3\x80", 0}}, got);
    EXPECT_EQ(Show(got), Show({Key::Char(130), Key::Char(156), kBell}));
}

TEST(KeyDecoder, DeadlineOnlyWhileSomethingWaits) {
    KeyDecoder d = KeyDecoderFor({}, true);
    std::vector<DecodedInput> out;
    FeedKeys(d, "a", 100, out);
    EXPECT_EQ(KeyDeadline(d), std::nullopt);
    FeedKeys(d, "\x1b", 200, out);
    EXPECT_EQ(KeyDeadline(d), 200 + kEscDelayMs);
    FeedKeys(d, "", 200 + kEscDelayMs, out);
    EXPECT_EQ(KeyDeadline(d), std::nullopt);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].Press.AsKey(), Key::Esc);
    // A paste's end that has begun to come sets no Esc timer, nor does a
    // character begun in a paste: only the silence that ends an open paste.
    FeedKeys(d, "\x1b[200~z\x1b[20", 300, out);
    EXPECT_EQ(KeyDeadline(d), 300 + kPasteSilenceMs);
    FeedKeys(d, "1~\x1b[200~\xc3", 400, out);
    EXPECT_EQ(KeyDeadline(d), 400 + kPasteSilenceMs);
    // Behind the end, the quiet time that tells what follows from the paste.
    FeedKeys(d, "\xa9\x1b[201~", 500, out);
    EXPECT_EQ(KeyDeadline(d), 500 + kPasteTailMs);
    FeedKeys(d, "", 500 + kPasteTailMs, out);
    EXPECT_EQ(KeyDeadline(d), std::nullopt);
    EXPECT_EQ(out.back().Press.source, PasteEnd);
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
    for (auto deadline = KeyDeadline(d); deadline; deadline = KeyDeadline(d)) {
        now = *deadline > now ? *deadline : now + 1;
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
                KeyDecoder d = KeyDecoderFor({}, true);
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
                    ASSERT_EQ(in.Kind, InputKind::Key) << k;
                    if (k == 0 && lostEsc && in.Press.source == Typed) {
                        EXPECT_EQ(in.Press.AsKey(), Key::Esc);
                        continue;
                    }
                    ASSERT_NE(in.Press.source, Typed)
                        << "a pasted byte came out typed: " << in.Press.AsKey() << " at " << k;
                    if (in.Press.source == PasteEnd) ++ends;
                }
                EXPECT_EQ(ends, 1);
                EXPECT_EQ(out.back().Press.AsKey(), Key::Char('n'));
                EXPECT_EQ(out.back().Press.source, Typed) << "a key typed after the paste is a key";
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
        {"status answer behind a key", "x", "\x1b[0n", 1, 0, {Key::Char('x'), kStatus}},
        {"status answer behind Esc", "\x1b", "\x1b[0n", 1, 0, {Key::Esc, kStatus}},
        {"status answer behind F1", "\x1bOP", "\x1b[0n", 2, 0, {Key::F1, kStatus}},
        {"cursor report", "", "\x1b[24;80R", 0, 1, {CursorAt(24, 80)}},
        {"cursor report that looks like Shift-F3", "", "\x1b[1;2R", 0, 1, {CursorAt(1, 2)}},
    };
    for (const AnswerCase& c : cases) {
        for (std::size_t cut = 1; cut < c.answer.size(); ++cut) {
            for (long long delay : kDelays) {
                SCOPED_TRACE(std::string(c.name) + ", cut at " + std::to_string(cut) + ", " + std::to_string(delay) +
                             " ms");
                KeyDecoder d = KeyDecoderFor({}, true);
                AwaitReplies(d, c.status, c.cursor);
                std::vector<DecodedInput> out;
                FeedKeys(d, c.typedBefore, 990, out);
                long long now = 1000;
                FeedCut(d, c.answer, {cut}, delay, now, out);
                FeedKeys(d, "y", now + 1, out);
                std::vector<Want> got;
                for (const DecodedInput& k : out) got.push_back(Seen(k));
                std::vector<Want> want = c.want;
                want.push_back(Key::Char('y'));
                EXPECT_EQ(Show(got), Show(want));
            }
        }
    }
}

TEST(KeyDecoder, WhileAnAnswerIsOwedALoneEscWaitsForItsRestOnlySoLong) {
    KeyDecoder d = KeyDecoderFor({}, true);
    AwaitReplies(d, 1, 0);
    std::vector<DecodedInput> out;
    FeedKeys(d, "\x1b", 100, out);
    EXPECT_EQ(KeyDeadline(d), 100 + kCutWaitMs);
    FeedKeys(d, "", 100 + kEscDelayMs, out);
    EXPECT_TRUE(out.empty());
    FeedKeys(d, "", 100 + kCutWaitMs, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].Press.AsKey(), Key::Esc);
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
    KeyDecoder d = KeyDecoderFor({}, true);
    std::vector<DecodedInput> out;
    auto feed = [&](const std::string& bytes, long long at) {
        int statusSeen = 0;
        int cursorSeen = 0;
        for (const DecodedInput& k : out) {
            if (k.Kind != InputKind::Reply) continue;
            statusSeen += k.Reply.Kind == ReplyKind::Status;
            cursorSeen += k.Reply.Kind == ReplyKind::CursorPosition;
        }
        AwaitReplies(d, status - statusSeen, cursor - cursorSeen);
        FeedKeys(d, bytes, at, out);
    };
    for (const Arrival& a : input) {
        for (auto deadline = KeyDeadline(d); deadline && *deadline < a.at; deadline = KeyDeadline(d))
            feed("", *deadline);
        feed(a.bytes, a.at);
    }
    for (auto deadline = KeyDeadline(d); deadline; deadline = KeyDeadline(d)) feed("", *deadline);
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
        {"Down 100 ms after Esc", 1, 0, {{"\x1b", 0}, {"\x1bOB", 100}}, {Key::Esc, Key::Down}},
        {"L 250 ms after Esc, the cursor report never coming",
         0,
         1,
         {{"\x1b", 0}, {"L", 250}},
         {Key::Esc, Key::Char('L')}},
        {"Enter 250 ms after Esc", 1, 1, {{"\x1b", 0}, {"\r", 250}}, {Key::Esc, Key::Enter}},
        {"a late cursor key's bytes are typed characters",
         1,
         0,
         {{"\x1b", 0}, {"[B", 100}},
         {Key::Esc, Key::Char('['), Key::Char('B')}},
        {"Esc Esc, then a late key", 1, 0, {{"\x1b\x1b", 0}, {"x", 100}}, {Key::AltEsc, Key::Char('x')}},
        {"within the Esc wait it is still Alt", 1, 0, {{"\x1b", 0}, {"L", kEscDelayMs - 1}}, {Key::AltL}},
        {"Esc alone is held for the answer's time", 1, 0, {{"\x1b", 0}, Later(kCutWaitMs - 1)}, {Key::Esc}},
        {"the rest of a status answer, however late", 1, 0, {{"\x1b", 0}, {"[0n", 300}}, {kStatus}},
        {"the rest of a status answer in two late parts", 1, 0, {{"\x1b", 0}, {"[", 200}, {"0n", 400}}, {kStatus}},
        {"the rest of a cursor report", 0, 1, {{"\x1b", 0}, {"[12;40R", 300}}, {CursorAt(12, 40)}},
        {"Esc, then the whole answer late", 1, 0, {{"\x1b", 0}, {"\x1b[0n", 100}}, {Key::Esc, kStatus}},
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
         {PastedKey('a'), CursorAt(5, 5), PastedKey('b'), kEndOfPaste, kReport, Key::ShiftF3}},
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
                KeyDecoder d = KeyDecoderFor({}, true);
                d.StyleAwaited = c.owed;
                std::vector<DecodedInput> out;
                long long now = 1000;
                FeedCut(d, c.input, cut == 0 ? std::vector<std::size_t>{} : std::vector<std::size_t>{cut}, delay, now,
                        out);
                FeedKeys(d, "y", now + 1, out);
                ASSERT_EQ(out.size(), 2u);
                if (c.style != nullptr) {
                    EXPECT_EQ(out[0].Kind, InputKind::Reply);
                    EXPECT_EQ(out[0].Reply.Kind, ReplyKind::CursorStyle);
                    EXPECT_EQ(out[0].Reply.Text, c.style);
                } else {
                    EXPECT_EQ(out[0].Kind, InputKind::Key);
                    EXPECT_EQ(out[0].Press.AsKey(), Key::AltP);
                }
                EXPECT_EQ(out[1].Press.AsKey(), Key::Char('y'));
            }
        }
    }
}

// A reported string ends only with its own terminator: a backslash
// without its Esc ends none, wherever it falls, at the longest report's
// bound too, and what came is no answer.
TEST(KeyDecoder, AReportedStringEndsOnlyAtEscBackslash) {
    for (const std::string intro : {"\x1b]12;", "\x1bP1$r"}) {
        for (std::size_t slash = 250; slash < 262; ++slash) {
            SCOPED_TRACE(intro.substr(1, 1) + ", a backslash at " + std::to_string(slash));
            KeyDecoder d = KeyDecoderFor({}, true);
            d.StyleAwaited = true;
            std::string input = intro + std::string(slash - intro.size(), '2') + "\\";
            std::vector<DecodedInput> out;
            FeedKeys(d, input, 1000, out);
            FeedKeys(d, "", 1000 + kCutWaitMs + 1, out);
            FeedKeys(d, "\x1b\\", 1000 + kCutWaitMs + 2, out);
            FeedKeys(d, "", 1000 + 2 * kCutWaitMs + 3, out);
            for (const DecodedInput& in : out) {
                EXPECT_FALSE(in.Kind == InputKind::Reply &&
                             (in.Reply.Kind == ReplyKind::CursorStyle || in.Reply.Kind == ReplyKind::CursorColour));
            }
        }
    }
}

}  // namespace
}  // namespace tavo
