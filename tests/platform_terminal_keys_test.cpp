// The bytes real terminal emulators send for each key (recorded by
// tools/test-terminals --record, keypad-transmit mode on), through the key
// decoder with the emulator's own terminfo key strings: each must give the
// PC key it stands for, once, with nothing refused.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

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
    int ch = 0;
    int scan = 0;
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
            row.ch = -1;
            rows.push_back(row);
            continue;
        }
        row.emulator = f[0];
        row.term = f[1];
        row.key = f[2];
        row.ch = std::stoi(f[4]);
        row.scan = std::stoi(f[5]);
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
    bool ok = false;
    LoadTerminfo(term.c_str(), ok);
    keys.clear();
    if (ok) {
        TerminfoKeys(keys);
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

class RecordedKeys : public testing::TestWithParam<RecordedKey> {};

TEST_P(RecordedKeys, DecodeToTheirPcKey) {
    const RecordedKey& row = GetParam();
    ASSERT_NE(row.emulator, "malformed") << "fixture line: " << row.key;
    if (row.bytes.empty()) GTEST_SKIP() << row.emulator << " keeps " << row.key << " for itself";
    std::vector<KeySequence> terminal;
    ASSERT_TRUE(KeysOfTerminal(row.term, terminal))
        << "no terminfo entry " << row.term << " (Debian's ncurses-term and kitty-terminfo have them)";
    KeyDecoder d;
    InitKeyDecoder(d, terminal, true);
    std::vector<DecodedInput> out;
    // All of the key in one read, as an emulator writes it, then time enough
    // for a lone Esc to count as the Esc key.
    FeedKeys(d, row.bytes, 1000, out);
    FeedKeys(d, "", 1000 + 10 * kEscDelayMs, out);
    std::string got;
    for (const DecodedInput& in : out) {
        if (in.kind == InputKind::Reply) {
            got += "(reply)";
        } else if (in.kind == InputKind::Refused) {
            got += "(refused)";
        } else {
            got += "(" + std::to_string(in.key.ch) + "," + std::to_string(in.key.scan) +
                   (in.key.source != Typed ? ",not typed" : "") + ")";
        }
    }
    const std::string want = "(" + std::to_string(row.ch) + "," + std::to_string(row.scan) + ")";
    EXPECT_EQ(got, want) << row.emulator << " " << row.key << ": " << Shown(row.bytes);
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
        std::string want;
    } cases[] = {
        {"alacritty", "\n", "(13,0)"},          {"alacritty", "\r", "(13,0)"},
        {"alacritty", "\x1bOM", "(13,0)"},      {"alacritty", "\x1b\n", "(0,28)"},
        {"alacritty-direct", "\n", "(13,0)"},   {"xterm-256color", "\n", "(10,0)"},
        {"xterm-256color", "\x1bOM", "(13,0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " " + Shown(c.bytes));
        std::vector<KeySequence> terminal;
        ASSERT_TRUE(KeysOfTerminal(c.term, terminal)) << "no terminfo entry " << c.term;
        KeyDecoder d;
        InitKeyDecoder(d, terminal, true);
        std::vector<DecodedInput> out;
        FeedKeys(d, c.bytes, 1000, out);
        FeedKeys(d, "", 1000 + 10 * kEscDelayMs, out);
        std::string got;
        for (const DecodedInput& in : out)
            got += in.kind == InputKind::Key ? "(" + std::to_string(in.key.ch) + "," + std::to_string(in.key.scan) + ")"
                                             : "(not a key)";
        EXPECT_EQ(got, c.want);
    }
}

// kitty 0.26 with the kitty keyboard protocol's flag 1 pushed, as the
// program pushes it: the bytes each key sent (recorded as the matrix records
// them), each the PC key it stands for.
TEST(KittyKeyboardProtocol, KittysOwnKeysDecodeToTheirPcKeys) {
    const struct {
        const char* key;
        std::string bytes;
        std::string want;
    } keys[] = {
        {"F1", "\x1b[P", "(0,59)"},
        {"F2", "\x1b[Q", "(0,60)"},
        {"F3", "\x1b[R", "(0,61)"},
        {"F4", "\x1b[S", "(0,62)"},
        {"F10", "\x1b[21~", "(0,68)"},
        {"Esc", "\x1b[27u", "(27,0)"},
        {"Up", "\x1b[A", "(0,72)"},
        {"Home", "\x1b[H", "(0,71)"},
        {"End", "\x1b[F", "(0,79)"},
        {"Del", "\x1b[3~", "(0,83)"},
        {"Ctrl-Left", "\x1b[1;5D", "(0,115)"},
        {"Ctrl-End", "\x1b[1;5F", "(0,117)"},
        {"Backspace", "\x7f", "(8,0)"},
        {"Enter", "\r", "(13,0)"},
        {"Shift-Tab", "\x1b[9;2u", "(0,15)"},
        {"Ctrl-A", "\x1b[97;5u", "(1,0)"},
        {"Ctrl-Q", "\x1b[113;5u", "(17,0)"},
        {"KP 5", "5", "(53,0)"},
        {"KP Enter", "\x1b[57414u", "(13,0)"},
        {"Alt-Q", "\x1b[113;131u", "(0,16)"},
        {"Alt-L", "\x1b[108;131u", "(0,38)"},
        {"Alt-1", "\x1b[49;131u", "(0,120)"},
        {"Alt-F1", "\x1b[1;131P", "(0,104)"},
        {"Alt-F10", "\x1b[21;131~", "(0,113)"},
    };
    std::vector<KeySequence> terminal;
    ASSERT_TRUE(KeysOfTerminal("xterm-kitty", terminal))
        << "no terminfo entry xterm-kitty (Debian's kitty-terminfo has it)";
    for (const auto& k : keys) {
        KeyDecoder d;
        InitKeyDecoder(d, terminal, true);
        d.escapesDisambiguated = true;
        std::vector<DecodedInput> out;
        FeedKeys(d, k.bytes, 1000, out);
        FeedKeys(d, "", 1000 + 10 * kCutWaitMs, out);
        std::string got;
        for (const DecodedInput& in : out)
            got += in.kind == InputKind::Key ? "(" + std::to_string(in.key.ch) + "," + std::to_string(in.key.scan) + ")"
                                             : "(not a key)";
        EXPECT_EQ(got, k.want) << k.key << ": " << Shown(k.bytes);
    }
}

}  // namespace
}  // namespace tavo
