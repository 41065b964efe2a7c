#include "console/cp437.h"

#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavo {

namespace {
// Byte 0 shows as a blank on the PC; a figure space keeps it distinct from 32.
constexpr char32_t kGlyph[256] = {
    0x2007, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A,
    0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190,
    0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029,
    0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045,
    0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061,
    0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D,
    0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C,
    0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564,
    0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Look-alikes for terminals that have no UTF-8: box lines become + - = |,
// accented letters their base letter. The shades and blocks go from light to
// solid (. : # #), and the triple bar is % rather than =, so that the graphic
// heading samples stay apart from each other and from the text ones, which
// use = \ / < > | and -.
constexpr char kAscii[] =
    " OOv+++*oooMFdd*><|!PS_|^v><L-^v !\"#$%&'()*+,-./0123456789:;<=>?"
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~^"
    "CueaaaaceeeiiiAAEeEooouuyOUcLYPfaiounNao?--11!<>.:#|+||+++|+++++"
    "++++-+||+++++=+++++++++++++#####asGpSsutFOOd8fen%+><()/~o..vn2# ";
static_assert(sizeof(kAscii) == 257);

// Every glyph lies below U+2670: one look-up finds a character's byte, so a
// long text of box lines or accented letters costs no search per character.
constexpr char32_t kGlyphEnd = 0x2670;
struct ByteOfGlyph {
    std::int16_t byte[kGlyphEnd];  // -1: no CP437 byte
};
constexpr ByteOfGlyph MakeByteOfGlyph() {
    ByteOfGlyph table{};
    for (char32_t c = 0; c < kGlyphEnd; ++c) table.byte[c] = -1;
    // Lowest byte first wins, as a search of kGlyph would find it.
    for (int b = 255; b >= 0; --b) table.byte[kGlyph[b]] = static_cast<std::int16_t>(b);
    for (int b = 32; b < 127; ++b) table.byte[b] = static_cast<std::int16_t>(b);
    return table;
}
constexpr ByteOfGlyph kByteOfGlyph = MakeByteOfGlyph();

// A byte that stands for itself in UTF-8: printable ASCII.
constexpr bool PlainAscii(std::uint8_t byte) { return byte >= 32 && byte < 127; }
}  // namespace

char32_t Cp437ToUnicode(std::uint8_t byte) { return kGlyph[byte]; }

std::optional<std::uint8_t> UnicodeToCp437(char32_t code) {
    if (code >= kGlyphEnd || kByteOfGlyph.byte[code] < 0) return std::nullopt;
    return static_cast<std::uint8_t>(kByteOfGlyph.byte[code]);
}

char Cp437ToAscii(std::uint8_t byte) { return kAscii[byte]; }

void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

Utf8Char DecodeUtf8(const std::string& bytes, std::size_t at) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    std::size_t len = 0;
    char32_t value = 0;
    char32_t least = 0;
    if (lead < 0x80) return {lead, 1};
    if ((lead & 0xE0) == 0xC0) {
        len = 2, value = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        len = 3, value = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        len = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return {0xFFFD, 1};
    }
    for (std::size_t i = 1; i < len; ++i) {
        if (at + i >= bytes.size()) return {0, 0};  // the rest is still on its way
        const auto next = static_cast<unsigned char>(bytes[at + i]);
        if ((next & 0xC0) != 0x80) return {0xFFFD, i};
        value = (value << 6) | (next & 0x3F);
    }
    // Overlong forms and surrogates are malformed, not another spelling.
    return {(value < least || (value >= 0xD800 && value < 0xE000) || value > 0x10FFFF) ? 0xFFFD : value, len};
}

Utf8Char DecodeWholeUtf8(const std::string& text, std::size_t at) {
    const Utf8Char c = DecodeUtf8(text, at);
    if (c.Used == 0) return {0xFFFD, text.size() - at};
    return c;
}

std::size_t PlainAsciiRun(const char* data, std::size_t size) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: as signed bytes, those below 32 and those
    // from 128 up are all less than 32, and 127 is the one more to stop at.
    const __m128i blank = _mm_set1_epi8(32);
    const __m128i del = _mm_set1_epi8(127);
    for (; i + 16 <= size; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const int stop = _mm_movemask_epi8(_mm_or_si128(_mm_cmplt_epi8(v, blank), _mm_cmpeq_epi8(v, del)));
        if (stop != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(stop)));
    }
#endif
    while (i < size && PlainAscii(static_cast<std::uint8_t>(data[i]))) ++i;
    return i;
}

std::string Cp437TextToUtf8(const std::string& text) {
    std::string utf8;
    utf8.reserve(text.size());
    const std::size_t size = text.size();
    for (std::size_t at = 0; at < size;) {
        // Most values are plain ASCII: such a run goes over whole.
        const std::size_t end = at + PlainAsciiRun(text.data() + at, size - at);
        if (end > at) {
            utf8.append(text, at, end - at);
            at = end;
            continue;
        }
        AppendUtf8(utf8, Cp437ToUnicode(static_cast<std::uint8_t>(text[at])));
        ++at;
    }
    return utf8;
}

std::string PageToUtf8(const std::string& page) {
    std::string text;
    text.reserve(page.size() + page.size() / 4);
    for (const char c : page) {
        const auto b = static_cast<std::uint8_t>(c);
        if (b == '\r' || b == '\n' || b == '\f') {
            text += c;
            continue;
        }
        AppendUtf8(text, Cp437ToUnicode(b));
    }
    return text;
}

Cp437Text Utf8TextToCp437(const std::string& utf8) {
    Cp437Text out;
    for (std::size_t at = 0; at < utf8.size();) {
        const Utf8Char c = DecodeUtf8(utf8, at);
        // A sequence cut short by the end of the text is as malformed as a
        // wrong one; U+FFFD itself has no CP437 byte either way.
        if (c.Used == 0 || (c.Code == 0xFFFD && utf8.compare(at, c.Used, "\xEF\xBF\xBD") != 0)) {
            out.Malformed = true;
            return out;
        }
        const std::optional<std::uint8_t> byte = UnicodeToCp437(c.Code);
        if (!byte) {
            out.Missing = c.Code;
            return out;
        }
        out.Text += static_cast<char>(*byte);
        at += c.Used;
    }
    out.Ok = true;
    return out;
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

void MakeAsciiUpper(std::string& text) {
    for (char& c : text) c = AsciiUpper(c);
}

bool SameIgnoringAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

}  // namespace tavo
