// The bytes real terminal emulators send for each key (recorded by
// tools/test-terminals --record, keypad-transmit mode on), through the key
// decoder with the emulator's own terminfo key strings: each must give the
// PC key it stands for, once, with nothing refused.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "console/key.h"
#include "platform/keys.h"
#include "platform/terminfo.h"

// Last, for its macros.
#include <curses.h>
#include <term.h>

namespace tavo {
namespace {

struct RecordedKey {
    std::string emulator;
    std::string term;
    std::string key;
    std::string bytes;  // empty: the emulator keeps the key for itself
    Key want;
};

// The fixture's byte notation: printable ASCII (but "-") as it is, \\ a backslash,
// \xNN any byte, "-" nothing at all.
bool Unescape(const std::string& text, std::string& bytes) {
    bytes.clear();
    if (text == "-") return true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '\\') {
            bytes += '\\';
            ++i;
        } else if (i + 3 < text.size() && text[i + 1] == 'x' &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
            bytes += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

std::vector<RecordedKey> LoadFixture() {
    std::vector<RecordedKey> rows;
    std::ifstream in(std::string(TAVO_SOURCE_DIR) + "/tests/fixtures/terminal-keys.tsv");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string field;
        while (std::getline(ss, field, '\t')) f.push_back(field);
        RecordedKey row;
        // A malformed row still becomes a case, one that fails by its line.
        if (f.size() != 6 || !Unescape(f[3], row.bytes)) {
            row.emulator = "malformed";
            row.key = line;
            rows.push_back(row);
            continue;
        }
        row.emulator = f[0];
        row.term = f[1];
        row.key = f[2];
        row.want = Key{static_cast<std::uint8_t>(std::stoi(f[4])), static_cast<std::uint8_t>(std::stoi(f[5]))};
        rows.push_back(row);
    }
    return rows;
}

// The key strings of the entry term names, as the program loads them (from
// TERM), and those the terminal sends beside them; false without the entry.
// The entry is let go again, so that the cases do not pile them up.
bool KeysOfTerminal(const std::string& term, std::vector<KeySequence>& keys) {
    const char* const was = std::getenv("TERM");
    const std::string saved = was != nullptr ? was : "";
    setenv("TERM", term.c_str(), 1);
    const bool ok = LoadTerminfo(term.c_str()) == TerminfoLoad::Loaded;
    keys.clear();
    if (ok) {
        keys = TerminfoKeys();
        for (const KeySequence& k : KeysBesideTerminfo(term)) keys.push_back(k);
        del_curterm(cur_term);
    }
    if (was != nullptr)
        setenv("TERM", saved.c_str(), 1);
    else
        unsetenv("TERM");
    return ok;
}

// For gtest's listing of a failed case, in place of the object's raw bytes.
void PrintTo(const RecordedKey& row, std::ostream* os) { *os << row.emulator << " " << row.key; }

std::string CaseName(const testing::TestParamInfo<RecordedKey>& info) {
    std::string name = info.param.emulator + "_" + info.param.key + "_" + std::to_string(info.index);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

std::string Shown(const std::string& bytes) {
    std::string s;
    char buf[8];
    for (unsigned char c : bytes) {
        if (c > 32 && c < 127) {
            s += static_cast<char>(c);
        } else {
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            s += buf;
        }
    }
    return s;
}

// A decoded key as a failure shows it: its name, and whether it was typed.
std::string Shown(const KeyPress& key) {
    return "(" + DescribeKey(key.AsKey()) + (key.source != Typed ? ",not typed" : "") + ")";
}

// All of the bytes in one read at 1000 ms, as an emulator writes a key, then
// a read of nothing after settleMs: what the decoder gave, each as shown.
std::string Decoded(KeyDecoder& d, const std::string& bytes, long long settleMs) {
    std::vector<DecodedInput> out;
    FeedKeys(d, bytes, 1000, out);
    FeedKeys(d, "", 1000 + settleMs, out);
    std::string got;
    for (const DecodedInput& in : out) {
        if (in.Kind == InputKind::Reply) {
            got += "(reply)";
        } else if (in.Kind == InputKind::Refused) {
            got += "(refused)";
        } else {
            got += Shown(in.Press);
        }
    }
    return got;
}

class RecordedKeys : public testing::TestWithParam<RecordedKey> {};

TEST_P(RecordedKeys, DecodeToTheirPcKey) {
    const RecordedKey& row = GetParam();
    ASSERT_NE(row.emulator, "malformed") << "fixture line: " << row.key;
    if (row.bytes.empty()) GTEST_SKIP() << row.emulator << " keeps " << row.key << " for itself";
    std::vector<KeySequence> terminal;
    ASSERT_TRUE(KeysOfTerminal(row.term, terminal))
        << "no terminfo entry " << row.term << " (Debian's ncurses-term and kitty-terminfo have them)";
    KeyDecoder d = KeyDecoderFor(terminal, true);
    // Time enough after the key for a lone Esc to count as the Esc key.
    EXPECT_EQ(Decoded(d, row.bytes, 10 * kEscDelayMs), Shown(PressOf(row.want)))
        << row.emulator << " " << row.key << ": " << Shown(row.bytes);
}

INSTANTIATE_TEST_SUITE_P(Emulators, RecordedKeys, testing::ValuesIn(LoadFixture()), CaseName);

// The fixture is there and covers every emulator of the matrix, so that a
// lost or emptied file cannot pass as "no cases".
TEST(RecordedKeysFixture, HoldsEveryEmulator) {
    const std::vector<RecordedKey> rows = LoadFixture();
    for (const char* emulator :
         {"xterm", "rxvt-unicode", "st", "vte", "kitty", "sakura", "konsole", "xfce4-terminal", "xterm.js"}) {
        int n = 0;
        for (const RecordedKey& r : rows) n += r.emulator == emulator ? 1 : 0;
        EXPECT_GT(n, 0) << emulator;
    }
}

// Alacritty's keypad Enter sends a line feed whatever its entry says: there a
// line feed is Enter, which ends a field; elsewhere it stays Ctrl-J, which a
// field refuses as the PC does.
TEST(KeysBesideTerminfo, ALineFeedIsEnterOnlyWhereTheKeypadSendsIt) {
    const struct {
        const char* term;
        std::string bytes;
        Key want;
    } cases[] = {
        {"alacritty", "\n", Key::Enter},          {"alacritty", "\r", Key::Enter},
        {"alacritty", "\x1bOM", Key::Enter},      {"alacritty", "\x1b\n", Key::AltEnter},
        {"alacritty-direct", "\n", Key::Enter},   {"xterm-256color", "\n", Key::Char(10)},
        {"xterm-256color", "\x1bOM", Key::Enter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " " + Shown(c.bytes));
        std::vector<KeySequence> terminal;
        ASSERT_TRUE(KeysOfTerminal(c.term, terminal)) << "no terminfo entry " << c.term;
        KeyDecoder d = KeyDecoderFor(terminal, true);
        EXPECT_EQ(Decoded(d, c.bytes, 10 * kEscDelayMs), Shown(PressOf(c.want)));
    }
}

// kitty 0.26 with the kitty keyboard protocol's flag 1 pushed, as the
// program pushes it: the bytes each key sent (recorded as the matrix records
// them), each the PC key it stands for.
TEST(KittyKeyboardProtocol, KittysOwnKeysDecodeToTheirPcKeys) {
    const struct {
        const char* key;
        std::string bytes;
        Key want;
    } keys[] = {
        {"F1", "\x1b[P", Key::F1},
        {"F2", "\x1b[Q", Key::F2},
        {"F3", "\x1b[R", Key::F3},
        {"F4", "\x1b[S", Key::F4},
        {"F10", "\x1b[21~", Key::F10},
        {"Esc", "\x1b[27u", Key::Esc},
        {"Up", "\x1b[A", Key::Up},
        {"Home", "\x1b[H", Key::Home},
        {"End", "\x1b[F", Key::End},
        {"Del", "\x1b[3~", Key::Del},
        {"Ctrl-Left", "\x1b[1;5D", Key::CtrlLeft},
        {"Ctrl-End", "\x1b[1;5F", Key::CtrlEnd},
        {"Backspace", "\x7f", Key::Backspace},
        {"Enter", "\r", Key::Enter},
        {"Shift-Tab", "\x1b[9;2u", Key::ShiftTab},
        {"Ctrl-A", "\x1b[97;5u", Key::Char(1)},
        {"Ctrl-Q", "\x1b[113;5u", Key::Char(17)},
        {"KP 5", "5", Key::Char('5')},
        {"KP Enter", "\x1b[57414u", Key::Enter},
        {"Alt-Q", "\x1b[113;131u", Key::AltQ},
        {"Alt-L", "\x1b[108;131u", Key::AltL},
        {"Alt-1", "\x1b[49;131u", Key::Alt1},
        {"Alt-F1", "\x1b[1;131P", Key::AltF1},
        {"Alt-F10", "\x1b[21;131~", Key::AltF10},
    };
    std::vector<KeySequence> terminal;
    ASSERT_TRUE(KeysOfTerminal("xterm-kitty", terminal))
        << "no terminfo entry xterm-kitty (Debian's kitty-terminfo has it)";
    for (const auto& k : keys) {
        KeyDecoder d = KeyDecoderFor(terminal, true);
        d.EscapesDisambiguated = true;
        EXPECT_EQ(Decoded(d, k.bytes, 10 * kCutWaitMs), Shown(PressOf(k.want))) << k.key << ": " << Shown(k.bytes);
    }
}

}  // namespace
}  // namespace tavo
