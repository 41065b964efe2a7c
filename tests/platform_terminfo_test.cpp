// What the terminal device takes from the terminfo entries of real terminal
// types: the cursor shapes, keypad-transmit mode and the way back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/terminfo.h"

// Last, for its macros.
#include <curses.h>
#include <term.h>

namespace tavo {
namespace {

struct EntryCase {
    const char* term;
    const char* insert;  // the shape sequences, "" for none
    const char* overwrite;
    const char* shapeBack;  // what the restore puts back, "" for nothing
    const char* smkx;
    const char* rmkx;
};

// clang-format off
const EntryCase kEntries[] = {
    // The entry's own Ss; its Se names a fixed style, not the user's, which
    // the terminal's default stands for where it did not tell.
    {"xterm-256color", "\x1b[1 q", "\x1b[3 q", "\x1b[0 q", "\x1b[?1h\x1b=", "\x1b[?1l\x1b>"},
    // No Ss in the entry, but the terminal takes the sequence: the user's own shape comes back.
    {"rxvt-unicode-256color", "\x1b[1 q", "\x1b[3 q", "\x1b[0 q", "\x1b=", "\x1b>"},
    {"xterm-kitty", "\x1b[1 q", "\x1b[3 q", "\x1b[0 q", "\x1b[?1h", "\x1b[?1l"},
    {"mlterm", "\x1b[1 q", "\x1b[3 q", "\x1b[0 q", "\x1b[?1h\x1b=", "\x1b[?1l\x1b>"},
    // st has Ss, and sends Ins and Del only with keypad-transmit on.
    {"st-256color", "\x1b[1 q", "\x1b[3 q", "\x1b[0 q", "\x1b[?1h\x1b=", "\x1b[?1l\x1b>"},
    // Nothing known: no shapes, nothing to put back.
    {"screen-256color", "", "", "", "\x1b[?1h\x1b=", "\x1b[?1l\x1b>"},
    {"linux", "\x1b[?4c", "\x1b[?2c", "\x1b[?0c", "", ""},
};
// clang-format on

TEST(TerminfoEntries, ShapesKeypadModeAndTheWayBack) {
    const char* const was = std::getenv("TERM");
    const std::string saved = was != nullptr ? was : "";
    for (const EntryCase& c : kEntries) {
        SCOPED_TRACE(c.term);
        // The entry is the one TERM names, as for the program itself.
        setenv("TERM", c.term, 1);
        ASSERT_EQ(LoadTerminfo(c.term), TerminfoLoad::Loaded) << "no terminfo entry (Debian's ncurses-term holds it)";
        const TerminalCaps caps = TerminfoCaps(c.term, false);
        EXPECT_EQ(caps.shapeInsert, c.insert);
        EXPECT_EQ(caps.shapeOverwrite, c.overwrite);

        const std::string start = TerminfoStart(caps);
        const std::string smkx = c.smkx;
        if (!smkx.empty()) {
            ASSERT_GE(start.size(), smkx.size());
            EXPECT_EQ(start.substr(start.size() - smkx.size()), smkx) << "keypad-transmit mode comes last";
        }
        const std::string restore = TerminfoRestore(c.term, caps, "");
        EXPECT_EQ(restore.compare(0, std::string(c.rmkx).size(), c.rmkx), 0) << "the keypad's mode goes back first";
        const std::string shapeBack = c.shapeBack;
        if (!shapeBack.empty())
            EXPECT_NE(restore.find(shapeBack), std::string::npos);
        else
            EXPECT_EQ(restore.find(" q"), std::string::npos);
        // The program loads one entry for its life; here each case lets its
        // entry go, so the test does not pile them up.
        del_curterm(cur_term);
    }
    if (was != nullptr)
        setenv("TERM", saved.c_str(), 1);
    else
        unsetenv("TERM");
}

}  // namespace
}  // namespace tavo
