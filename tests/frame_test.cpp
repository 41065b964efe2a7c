// The frame that the writer, the tests and the pictures share, its
// readings for people, and the scripted device's guard against spinning.
#include "console/frame.h"

#include "harness.h"

namespace tavo::test {
namespace {

TEST(FrameReadings, TextAndAttributeLayerShowEveryCell) {
    Console con;
    con.SetColor(7, 1);
    con.ClearScreen();
    con.PrintAt("AB", 1, 79, 0x1E);
    con.PrintAt("Z", 25, 1, 0x4F);
    Frame f;
    TakeFrame(con, f);

    std::string text;
    DumpText(f, text);
    std::string expected;
    for (int r = 1; r <= kRows; ++r) expected += std::string(kCols, ' ') + "\n";
    expected.replace(78, 2, "AB");
    expected.replace(24 * (kCols + 1), 1, "Z");
    EXPECT_EQ(text, expected);

    std::string layer;
    DumpAttributes(f, "b17y1e", layer);  // hex in either case
    std::string map;
    for (int r = 1; r <= kRows; ++r) map += std::string(kCols, 'b') + "\n";
    map.replace(78, 2, "yy");
    map.replace(24 * (kCols + 1), 1, "?");  // not in the legend
    EXPECT_EQ(layer, map);

    DumpAttributes(f, "", layer);
    EXPECT_EQ(layer.substr(0, 4), "1717");
    EXPECT_EQ(layer.substr(156, 5), "1e1e\n");
    EXPECT_EQ(layer.size(), static_cast<std::size_t>(kRows * (2 * kCols + 1)));
}

TEST(FrameReadings, CursorPastTheLastCellStandsOnIt) {
    Console con;
    con.MoveCursor(25, 79);
    con.WriteText("xyz");  // the cursor stands at row 26, where writes are clipped
    ASSERT_EQ(con.Row, 26);
    Frame f;
    TakeFrame(con, f);
    EXPECT_EQ(f.row, 25);
    EXPECT_EQ(f.col, 80);
    std::string text;
    FrameText(f, 25, 79, 5, text);  // cut at the last cell
    EXPECT_EQ(text, "xy");
}

TEST(ScriptedDevice, PollingWithoutWaitingIsCaughtAsSpinning) {
    ProgramRun spins;
    RunWith(spins, {}, [](App& app) {
        std::string key;
        for (;;) app.Con.ReadKey(key);
    });
    EXPECT_EQ(spins.end, RunEnd::Spinning);

    // The same loop that waits when no key is there ends with the keys.
    ProgramRun waits;
    RunWith(waits, Keys("ab"), [](App& app) {
        std::string key;
        for (;;) {
            app.Con.ReadKey(key);
            if (key.empty()) app.Con.AwaitInput();
        }
    });
    EXPECT_EQ(waits.end, RunEnd::OutOfKeys);
    EXPECT_EQ(waits.script.keysTaken, 2);
    EXPECT_EQ(waits.script.frames.size(), 2u);
}

}  // namespace
}  // namespace tavo::test
