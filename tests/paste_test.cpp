// Pasted text through the whole program: typed text in a field, never an
// answer at a prompt, a notice or a pop-up message.
#include <random>
#include <string>

#include "harness.h"

namespace tavo::test {
namespace {

// The keys the terminal gives for a paste of text: each byte a pasted
// character (ch 0 where it has no place in a setting), then the paste's end.
KeyList Paste(const std::string& text) {
    KeyList keys;
    for (char c : text) {
        const auto b = static_cast<std::uint8_t>(c);
        keys.push_back(KeyPress{static_cast<std::uint8_t>(b < 32 || b == 127 ? 0 : b), 0, Pasted});
    }
    keys.push_back(KeyPress{0, 0, PasteEnd});
    return keys;
}

class PasteRun : public InTempDir {
  protected:
    void SetUp() override {
        InTempDir::SetUp();
        WriteFile("CUSTOMER.RAN", "customers");
        WriteFile("INVOICE.RAN", "invoices");
    }
};

// At every question on the way to an erase, and at the notice after it, a
// paste that spells the answers is dropped with one bell: the screen stays
// as it was, and the same keys typed still do what they always did.
TEST_F(PasteRun, PasteAnswersNoQuestion) {
    const struct {
        const char* name;
        const char* typedBefore;
        const char* pasted;
    } cases[] = {
        {"main menu", "", "ECCY"},
        {"erase warning", "E", "CCY"},
        {"file choice", "EC", "CY\r"},
        {"last question", "ECC", "Y\ry"},
        {"notice after the delete", "ECCY", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun before;
        RunMainMenu(before, Keys(c.typedBefore));
        WriteFile("CUSTOMER.RAN", "customers");
        ProgramRun run;
        RunMainMenu(run, Keys(c.typedBefore) + Paste(c.pasted));
        EXPECT_EQ(run.end, RunEnd::OutOfKeys);
        EXPECT_EQ(run.script.bells, before.script.bells + 1);
        EXPECT_EQ(run.script.tones, before.script.tones);
        EXPECT_EQ(Dump(run.app.Con), Dump(before.app.Con));
        EXPECT_EQ(FileThere("CUSTOMER.RAN"), std::string(c.typedBefore) != "ECCY");
        WriteFile("CUSTOMER.RAN", "customers");
    }
    // Typed, the same keys erase.
    ProgramRun typed;
    RunMainMenu(typed, Keys("ECCY"));
    EXPECT_FALSE(FileThere("CUSTOMER.RAN"));
    EXPECT_EQ(typed.script.bells, 0);
}

// A megabyte of random bytes pasted at the main menu, in pieces as a slow
// link brings them, is one paste: one bell, nothing answered, nothing erased.
TEST_F(PasteRun, LargeRandomPasteAtTheMainMenu) {
    std::mt19937 random(20261223);
    std::string text(1 << 20, ' ');
    for (char& c : text) c = static_cast<char>(random() & 0xff);
    ProgramRun run;
    run.script.recordFrames = false;
    const std::string before = ReadFile("TAVO.CNF");
    RunMainMenu(run, Paste(text) + Keys("x"));
    EXPECT_EQ(run.end, RunEnd::OutOfKeys);
    EXPECT_EQ(run.script.bells, 1);
    // The typed x after it is a wrong key at the menu, as ever.
    EXPECT_EQ(run.script.tones.size(), 1u);
    EXPECT_EQ(TextAt(run.app.Con, 2, 27, 28), "C O N F I G U R E    T A V O") << Dump(run.app.Con);
    EXPECT_EQ(ReadFile("CUSTOMER.RAN"), "customers");
    EXPECT_EQ(ReadFile("INVOICE.RAN"), "invoices");
    EXPECT_EQ(ReadFile("TAVO.CNF"), before);
}

// In a field a paste is typed text: each character under the field's rules,
// and one bell for all that did not fit. Control codes in it (a line end, a
// tab) neither move nor end anything.
TEST_F(PasteRun, PasteIntoAField) {
    const KeyList clear = KeyList{Ext(Key::Home), Ext(Key::CtrlEnd)};
    const struct {
        const char* name;
        KeyList keys;
        const char* shows;
        int bells;
    } cases[] = {
        {"fits", clear + Paste("Tea"), "Tea--------", 0},
        {"too long, and a control code", clear + Paste("Tea\r & Cakes\t and more"), "Tea & Cakes", 1},
        {"two pastes, two bells", clear + Paste("Tea & Cakes!") + Paste("?"), "Tea & Cakes", 2},
        {"typed keys around a paste", clear + Keys("A") + Paste("bc") + Keys("D"), "AbcD-------", 0},
        {"typed too long: a bell each", clear + Keys("Tea & Cakes!?"), "Tea & Cakes", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run;
        RunMainMenu(run, Keys("C") + c.keys);
        EXPECT_EQ(run.end, RunEnd::OutOfKeys);
        EXPECT_EQ(TextAt(run.app.Con, 8, 54, 11), c.shows) << Dump(run.app.Con);
        EXPECT_EQ(run.script.bells, c.bells);
        // Still the first field: nothing in the paste ended it.
        EXPECT_EQ(run.app.Con.Row, 8);
    }
}

}  // namespace
}  // namespace tavo::test
