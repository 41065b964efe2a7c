// The key decoder: bytes from the terminal, with the time they came, turned
// into PC key pairs. Pure, so every timing case is a table row in a test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"

namespace tavo {

// A lone Esc becomes the Esc key once this long passes without another byte.
constexpr long long kEscDelayMs = 25;

struct KeySequence {
    std::string bytes;
    KeyPress key;
};

// A paste whose end has not come after this long without a byte is over: a
// start marker that came alone (pasted text that held one, a terminal that
// lost the end) must not turn every later key into text for good.
constexpr long long kPasteSilenceMs = 2000;

// Bracketed paste: the terminal sends pasted text between these.
inline const char* const kPasteStart = "\x1b[200~";
inline const char* const kPasteEnd = "\x1b[201~";

// refused: a typed character with no place in a setting; the bell answers it.
// Pasted text is never refused here: its readers answer a paste as a whole.
struct DecodedKey {
    KeyPress key;
    bool refused = false;
};

struct KeyDecoder {
    // The terminal's own key strings first, then the common sequences.
    std::vector<KeySequence> table;
    bool utf8 = true;  // typed characters come as UTF-8, else as Latin-1
    std::string pending;
    long long lastByteMs = 0;
    bool inPaste = false;    // between the start and the end of a paste
    bool endInText = false;  // a paste's end came with more behind it: the paste ends with the read
};

void InitKeyDecoder(KeyDecoder& d, const std::vector<KeySequence>& terminalKeys, bool utf8);
// Takes the bytes that came at nowMs (none: only the clock moved on) and
// appends the keys they complete.
void FeedKeys(KeyDecoder& d, const std::string& bytes, long long nowMs, std::vector<DecodedKey>& out);
// When a pending Esc or partial character times out, or an open paste is
// over; -1 when nothing waits.
void KeyDeadline(const KeyDecoder& d, long long& deadlineMs);

}  // namespace tavo
