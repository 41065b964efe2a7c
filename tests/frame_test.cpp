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
    const Frame f = TakeFrame(con);

    const std::string text = DumpText(f);
    std::string expected;
    for (int r = 1; r <= kRows; ++r) expected += std::string(kCols, ' ') + "\n";
    expected.replace(78, 2, "AB");
    expected.replace(24 * (kCols + 1), 1, "Z");
    EXPECT_EQ(text, expected);

    std::string layer = DumpAttributes(f, "b17y1e");  // hex in either case
    std::string map;
    for (int r = 1; r <= kRows; ++r) map += std::string(kCols, 'b') + "\n";
    map.replace(78, 2, "yy");
    map.replace(24 * (kCols + 1), 1, "?");  // not in the legend
    EXPECT_EQ(layer, map);

    layer = DumpAttributes(f, "");
    EXPECT_EQ(layer.substr(0, 4), "1717");
    EXPECT_EQ(layer.substr(156, 5), "1e1e\n");
    EXPECT_EQ(layer.size(), static_cast<std::size_t>(kRows * (2 * kCols + 1)));
}

TEST(FrameReadings, CursorPastTheLastCellStandsOnIt) {
    Console con;
    con.MoveCursor(25, 79);
    con.WriteText("xyz");  // the cursor stands at row 26, where writes are clipped
    ASSERT_EQ(con.Row, 26);
    const Frame f = TakeFrame(con);
    EXPECT_EQ(f.row, 25);
    EXPECT_EQ(f.col, 80);
    EXPECT_EQ(TextAt(f, 25, 79, 5), "xy");  // cut at the last cell
}

TEST(ScriptedDevice, PollingWithoutWaitingIsCaughtAsSpinning) {
    ProgramRun spins;
    RunWith(spins, {}, [](App& app) {
        for (;;) static_cast<void>(app.Con.ReadKey());
    });
    EXPECT_EQ(spins.end, RunEnd::Spinning);

    // The same loop that waits when no key is there ends with the keys.
    ProgramRun waits;
    RunWith(waits, Keys("ab"), [](App& app) {
        for (;;)
            if (!app.Con.ReadKey()) app.Con.AwaitInput();
    });
    EXPECT_EQ(waits.end, RunEnd::OutOfKeys);
    EXPECT_EQ(waits.script.keysTaken, 2);
    EXPECT_EQ(waits.script.frames.size(), 2u);
}

// The fuzzer and the picture tool end runs from the hooks; each hook must
// be called where its event happens, before the device's own ending.
TEST(ScriptedDevice, HooksSeeEachEventBeforeTheDeviceEndsTheRun) {
    struct Case {
        const char* name;
        std::function<void(App&)> body;
        const char* events;
        RunEnd end;
    };
    const Case cases[] = {
        {"keys then waiting",
         [](App& app) {
             for (;;) static_cast<void>(app.Con.WaitKey());
         },
         "k k p o", RunEnd::OutOfKeys},
        {"hand-over", [](App& app) { app.Con.RunProgram("TAVO.EXE"); }, "p r:TAVO.EXE", RunEnd::HandedOver},
        {"spinning",
         [](App& app) {
             for (;;) static_cast<void>(app.Con.ReadKey());
         },
         "k k s", RunEnd::Spinning},
        {"tone", [](App& app) { app.Con.PlayTone(100, 1); }, "p t:100,1", RunEnd::Returned},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run;
        std::string events;
        auto add = [&events](const std::string& e) { events += (events.empty() ? "" : " ") + e; };
        scripted::Hooks& hooks = run.script.hooks;
        hooks.beforeKey = [&](const Console& con) {
            EXPECT_EQ(&con, &run.app.Con);
            add("k");
        };
        hooks.present = [&](const Console&) { add("p"); };
        hooks.outOfKeys = [&]() { add("o"); };
        hooks.spinning = [&]() { add("s"); };
        hooks.runProgram = [&](const std::string& file) { add("r:" + file); };
        hooks.tone = [&](int frequency, int ticks) {
            add("t:" + std::to_string(frequency) + "," + std::to_string(ticks));
        };
        RunWith(run, Keys("ab"), c.body);
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(run.end, c.end);
    }
}

}  // namespace
}  // namespace tavo::test
