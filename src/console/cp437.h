// Code page 437 <-> Unicode, and the UTF-8 form the terminal speaks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavo {

// The glyph of every CP437 byte, 1..31 and 127 included (display only).
void Cp437ToUnicode(std::uint8_t byte, char32_t& code);
// The CP437 byte of a Unicode character; found is false where there is none.
// Gives the byte for the control glyphs too: callers that take typed keys
// refuse 0..31 and 127 themselves.
void UnicodeToCp437(char32_t code, std::uint8_t& byte, bool& found);
void AppendUtf8(std::string& out, char32_t code);
// Decodes one UTF-8 character from the start of bytes. used is 0 when more
// bytes are needed; a malformed start gives code 0xFFFD with used 1.
void DecodeUtf8(const std::string& bytes, std::size_t at, char32_t& code, std::size_t& used);
// The same for a text that is whole: a character cut short by its end is
// as malformed as a wrong one, U+FFFD taking the rest of the text.
void DecodeWholeUtf8(const std::string& text, std::size_t at, char32_t& code, std::size_t& used);
// How many bytes from the start of data are printable ASCII (32..126), the
// bytes that are the same in CP437 and in UTF-8: found many at a time.
std::size_t PlainAsciiRun(const char* data, std::size_t size);
// A CP437 text as UTF-8, every byte as its glyph: a control byte from a
// hand-edited file never comes out raw.
void Cp437TextToUtf8(const std::string& text, std::string& utf8);
// A printed page as UTF-8 text: CR, LF and form feed keep the page's shape,
// every other byte becomes its glyph.
void PageToUtf8(const std::string& page, std::string& text);
// A UTF-8 text as CP437. ok is false at the first character that is not
// valid UTF-8 (malformed) or has no CP437 byte (in missing); text then holds
// what came before it.
void Utf8TextToCp437(const std::string& utf8, std::string& text, bool& ok, bool& malformed, char32_t& missing);
// ASCII case, the letters A to Z alone: the code page's accented letters and
// the locale never change how a name or a chosen letter matches.
char AsciiUpper(char c);
void MakeAsciiUpper(std::string& text);
bool SameIgnoringAsciiCase(const std::string& a, const std::string& b);
// A plain-ASCII look-alike for terminals without UTF-8 (never a control byte).
void Cp437ToAscii(std::uint8_t byte, char& ascii);

}  // namespace tavo
