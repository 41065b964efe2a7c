// Code page 437, each byte checked both ways, and the colour map against known pairs.
#include "console/cp437.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "platform/colours.h"

namespace tavo {
namespace {

TEST(Cp437, EveryByteRoundTripsThroughItsGlyph) {
    std::set<char32_t> seen;
    for (int b = 0; b < 256; ++b) {
        const char32_t code = Cp437ToUnicode(static_cast<std::uint8_t>(b));
        EXPECT_TRUE(seen.insert(code).second) << "byte " << b << " shares its glyph";
        // No glyph is a control character: a byte never reaches the terminal as one.
        EXPECT_FALSE(code < 0x20 || (code >= 0x7F && code < 0xA0)) << "byte " << b;
        std::string utf8;
        AppendUtf8(utf8, code);
        const Utf8Char back = DecodeUtf8(utf8, 0);
        EXPECT_EQ(back.Used, utf8.size());
        EXPECT_EQ(UnicodeToCp437(back.Code), std::optional<std::uint8_t>(b)) << "byte " << b;
    }
}

// The run of printable ASCII ends at the first other byte wherever it lies,
// in the sixteen-byte blocks or in the rest, and a text converts the same
// whether it is ASCII or not.
TEST(Cp437, PlainAsciiRunsEndAtTheFirstOtherByte) {
    for (const int stop : {0, 10, 31, 127, 128, 255}) {
        for (const std::size_t at :
             {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17}, std::size_t{40}}) {
            std::string text(45, '~');
            text[0] = ' ';
            text[at] = static_cast<char>(stop);
            EXPECT_EQ(PlainAsciiRun(text.data(), text.size()), at) << "byte " << stop << " at " << at;
        }
    }
    const std::string plain(100, 'a');
    EXPECT_EQ(PlainAsciiRun(plain.data(), plain.size()), plain.size());
    EXPECT_EQ(PlainAsciiRun(plain.data(), 0), 0u);
    std::string mixed = std::string(20, 'x') + "\x82" + std::string(20, 'y') + "\x01";
    EXPECT_EQ(Cp437TextToUtf8(mixed), std::string(20, 'x') + "é" + std::string(20, 'y') + "☺");
}

TEST(Cp437, KnownGlyphs) {
    const struct {
        int byte;
        char32_t code;
    } known[] = {
        {1, U'☺'},   {7, U'•'},   {13, U'♪'},  {27, U'←'},  {127, U'⌂'},      {130, U'é'}, {156, U'£'}, {171, U'½'},
        {176, U'░'}, {186, U'║'}, {187, U'╗'}, {188, U'╝'}, {200, U'╚'},      {201, U'╔'}, {205, U'═'}, {219, U'█'},
        {224, U'α'}, {225, U'ß'}, {227, U'π'}, {254, U'■'}, {255, U'\u00A0'}, {'A', U'A'}, {' ', U' '},
    };
    for (const auto& k : known) {
        EXPECT_EQ(static_cast<std::uint32_t>(Cp437ToUnicode(static_cast<std::uint8_t>(k.byte))),
                  static_cast<std::uint32_t>(k.code))
            << "byte " << k.byte;
    }
}

TEST(Cp437, AsciiLookAlikesArePrintable) {
    for (int b = 0; b < 256; ++b) {
        const char a = Cp437ToAscii(static_cast<std::uint8_t>(b));
        EXPECT_TRUE(a >= 0x20 && a < 0x7F) << "byte " << b;
        if (b >= 0x20 && b < 0x7F) {
            EXPECT_EQ(a, b);
        }
    }
}

TEST(Cp437, MalformedUtf8) {
    const struct {
        const char* bytes;
        std::size_t used;
    } bad[] = {
        {"\xc0\xaf", 2},      // overlong '/'
        {"\xed\xa0\x80", 3},  // a surrogate
        {"\x80", 1},          // a continuation byte alone
        {"\xc3(", 1},         // a lead byte without its continuation
    };
    for (const auto& b : bad) {
        const Utf8Char c = DecodeUtf8(b.bytes, 0);
        EXPECT_EQ(static_cast<std::uint32_t>(c.Code), 0xFFFDu) << b.bytes;
        EXPECT_EQ(c.Used, b.used) << b.bytes;
    }
}

// A character whose bytes are still on their way takes none; in a whole text
// it is malformed and takes the rest.
TEST(Cp437, Utf8CutShort) {
    const std::string cut = "a\xe2\x95";
    EXPECT_EQ(DecodeUtf8(cut, 1).Used, 0u);
    const Utf8Char whole = DecodeWholeUtf8(cut, 1);
    EXPECT_EQ(static_cast<std::uint32_t>(whole.Code), 0xFFFDu);
    EXPECT_EQ(whole.Used, 2u);
    EXPECT_EQ(DecodeWholeUtf8("\xe2\x95\x94", 0).Used, 3u);
}

// A UTF-8 text to CP437: whole, or stopped at its first fault with what came
// before it.
TEST(Cp437, Utf8TextToCp437StopsAtTheFirstFault) {
    const struct {
        const char* name;
        std::string utf8;
        std::string text;
        bool ok;
        bool malformed;
        char32_t missing;
    } cases[] = {
        {"whole", "╔é a", "\xc9\x82 a", true, false, 0},
        {"empty", "", "", true, false, 0},
        {"no CP437 byte", "ab€c", "ab", false, false, U'€'},
        {"malformed",
         "a\xc0\xaf"
         "b",
         "a", false, true, 0},
        {"cut short at the end", "ab\xe2\x95", "ab", false, true, 0},
        {"U+FFFD itself", "a\xef\xbf\xbd", "a", false, false, 0xFFFD},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Cp437Text got = Utf8TextToCp437(c.utf8);
        EXPECT_EQ(got.Text, c.text);
        EXPECT_EQ(got.Ok, c.ok);
        EXPECT_EQ(got.Malformed, c.malformed);
        EXPECT_EQ(static_cast<std::uint32_t>(got.Missing), static_cast<std::uint32_t>(c.missing));
    }
}

TEST(Cp437, PrinterPageKeepsLineEndsAndFormFeed) {
    EXPECT_EQ(PageToUtf8(std::string("\xc9\xcd\x1b\x07|\r\n\f", 8)), "╔═←•|\r\n\f");
}

TEST(Colours, KnownPcColoursAndTheirAnsiColours) {
    // Blue and red, cyan and brown change places; 8 to 15 are the bright half.
    const struct {
        int pc;
        int ansi;
        bool bright;
    } known[] = {
        {0, 0, false}, {1, 4, false}, {2, 2, false}, {3, 6, false}, {4, 1, false}, {6, 3, false},
        {7, 7, false}, {9, 4, true},  {12, 1, true}, {14, 3, true}, {15, 7, true},
    };
    for (const auto& k : known) {
        const AnsiColour got = PcToAnsi(k.pc);
        EXPECT_EQ(got.Ansi, k.ansi) << "PC " << k.pc;
        EXPECT_EQ(got.Bright, k.bright) << "PC " << k.pc;
    }
}

TEST(Colours, RenditionsOnEightAndSixteenColourTerminals) {
    const struct {
        int attr;
        int colours;
        Rendition want;
    } cases[] = {
        {0x1F, 256, {15, 4, false, false}},  // white on blue
        {0x1F, 8, {7, 4, true, false}},      // bright shown bold
        {0x4F, 16, {15, 1, false, false}},   // white on red
        {0x0E, 16, {11, 0, false, false}},   // yellow is bright brown
        {0x06, 16, {3, 0, false, false}},    // brown
        {0x30, 16, {0, 6, false, false}},    // black on cyan
        {0x9F, 16, {15, 4, false, true}},    // blinking white on blue
        {0x17, 8, {7, 4, false, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AttributeRendition(static_cast<std::uint8_t>(c.attr), c.colours), c.want)
            << "attr " << c.attr << " colours " << c.colours;
    }
}

TEST(Colours, SgrChangesOnlyWhatDiffers) {
    const Rendition whiteOnBlue{15, 4, false, false};
    const Rendition yellowOnBlue{11, 4, false, false};
    const Rendition boldOnBlue{7, 4, true, false};
    const Rendition greyOnBlue{7, 4, false, false};
    const Rendition blinkBoldOnBlue{7, 4, true, true};
    const Rendition boldOnRed{7, 1, true, false};
    const struct {
        Rendition from;
        bool known;
        Rendition to;
        bool offCodes;
        const char* want;
    } cases[] = {
        {whiteOnBlue, true, whiteOnBlue, true, ""},
        {whiteOnBlue, true, yellowOnBlue, true, "\x1b[93m"},
        {greyOnBlue, true, boldOnBlue, true, "\x1b[1m"},
        // Bold and blink go off alone where the terminal knows how.
        {boldOnBlue, true, greyOnBlue, true, "\x1b[22m"},
        {blinkBoldOnBlue, true, boldOnBlue, true, "\x1b[25m"},
        {blinkBoldOnBlue, true, greyOnBlue, true, "\x1b[22;25m"},
        {boldOnRed, true, greyOnBlue, true, "\x1b[22;44m"},
        // Without them only a reset does, and it sets both colours again.
        {boldOnBlue, true, greyOnBlue, false, "\x1b[0;37;44m"},
        {blinkBoldOnBlue, true, boldOnBlue, false, "\x1b[0;1;37;44m"},
        {Rendition{}, false, whiteOnBlue, true, "\x1b[0;97;44m"},
    };
    for (const auto& c : cases) {
        std::string out;
        AppendSgr(out, c.from, c.known, c.to, c.offCodes);
        EXPECT_EQ(out, c.want) << "to fg " << c.to.fg << " bg " << c.to.bg << " offCodes " << c.offCodes;
    }
}

}  // namespace
}  // namespace tavo
