// Code page 437 <-> Unicode, and the UTF-8 form the terminal speaks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tavo {

// The glyph of every CP437 byte, 1..31 and 127 included (display only).
[[nodiscard]] char32_t Cp437ToUnicode(std::uint8_t byte);
// The CP437 byte of a Unicode character; none where there is none. Gives
// the byte for the control glyphs too: callers that take typed keys refuse
// 0..31 and 127 themselves.
[[nodiscard]] std::optional<std::uint8_t> UnicodeToCp437(char32_t code);
void AppendUtf8(std::string& out, char32_t code);
// One UTF-8 character decoded, and the bytes it took.
struct Utf8Char {
    char32_t Code;
    std::size_t Used;
};
// Decodes one UTF-8 character from the start of bytes. Used is 0 (and Code
// 0) when more bytes are needed; a malformed start gives code 0xFFFD with
// Used 1.
[[nodiscard]] Utf8Char DecodeUtf8(const std::string& bytes, std::size_t at);
// The same for a text that is whole: a character cut short by its end is
// as malformed as a wrong one, U+FFFD taking the rest of the text.
[[nodiscard]] Utf8Char DecodeWholeUtf8(const std::string& text, std::size_t at);
// How many bytes from the start of data are printable ASCII (32..126), the
// bytes that are the same in CP437 and in UTF-8: found many at a time.
[[nodiscard]] std::size_t PlainAsciiRun(const char* data, std::size_t size);
// A CP437 text as UTF-8, every byte as its glyph: a control byte from a
// hand-edited file never comes out raw.
[[nodiscard]] std::string Cp437TextToUtf8(const std::string& text);
// A printed page as UTF-8 text: CR, LF and form feed keep the page's shape,
// every other byte becomes its glyph.
[[nodiscard]] std::string PageToUtf8(const std::string& page);
// A UTF-8 text as CP437. Ok is false at the first character that is not
// valid UTF-8 (Malformed) or has no CP437 byte (in Missing); Text then holds
// what came before it.
struct Cp437Text {
    std::string Text;
    bool Ok = false;
    bool Malformed = false;
    char32_t Missing = 0;
};
[[nodiscard]] Cp437Text Utf8TextToCp437(const std::string& utf8);
// ASCII case, the letters A to Z alone: the code page's accented letters and
// the locale never change how a name or a chosen letter matches.
[[nodiscard]] char AsciiUpper(char c);
void MakeAsciiUpper(std::string& text);
[[nodiscard]] bool SameIgnoringAsciiCase(const std::string& a, const std::string& b);
// A plain-ASCII look-alike for terminals without UTF-8 (never a control byte).
[[nodiscard]] char Cp437ToAscii(std::uint8_t byte);

}  // namespace tavo
