// The key decoder: bytes from the terminal, with the time they came, turned
// into PC keys and the terminal's answers. Pure, so every timing case is
// a table row in a test.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/key.h"

namespace tavo {

// A lone Esc becomes the Esc key once this long passes without another byte.
constexpr long long kEscDelayMs = 25;

// A link that cuts a terminal's answer or a paste's start marker into
// packets may leave this long between them: input that can only be the
// start of one (an answer the terminal owes, the start marker past its Esc)
// waits this long for each next byte before it counts as keys.
constexpr long long kCutWaitMs = 500;

// A paste whose end has not come after this long without a byte is over: a
// start marker that came alone (pasted text that held one, a terminal that
// lost the end) must not turn every later key into text for good.
constexpr long long kPasteSilenceMs = 2000;

// After a paste's end marker, what follows within this silence may still be
// the paste's own (pasted text that held an end marker, cut into reads): it
// waits, and counts as pasted if another marker comes after it, as typed
// once the link has been quiet this long.
constexpr long long kPasteTailMs = 200;

// A terminal's key string and the PC key it stands for.
struct KeySequence {
    std::string Bytes;
    tavo::Key Key;
};

// Bracketed paste: the terminal sends pasted text between these.
inline const char* const kPasteStart = "\x1b[200~";
inline const char* const kPasteEnd = "\x1b[201~";

// The answers a terminal gives to requests, never keys.
enum class ReplyKind : std::uint8_t {
    Status,          // ESC [0n (or ESC [3n): it has processed every byte before the request
    CursorPosition,  // ESC [row;colR, read as one only while a report is awaited
    Report,          // anything else a terminal reports (its attributes, modes, focus): dropped
    CursorColour,    // ESC ]12;colour BEL (or ESC \), the answer to ESC ]12;? BEL
    KeyboardFlags,   // ESC [?flags u: the terminal has the kitty keyboard protocol
    CursorStyle,     // ESC P 1 $ r n SP q ESC \\, the answer to the style request (DECRQSS)
};

struct TerminalReply {
    ReplyKind Kind = ReplyKind::Status;
    int Row = 0;  // CursorPosition, from 1
    int Col = 0;
    std::string Text;  // CursorColour: the colour as the terminal names it; CursorStyle: its number, or empty
};

enum class InputKind : std::uint8_t {
    Key,      // a key press, typed or pasted, or a paste's end (KeyPress::source)
    Refused,  // typed input no PC key stands for: the bell answers it, once
    Reply,    // an answer of the terminal
};

// Pasted text is never refused here: its readers answer a paste as a whole.
struct DecodedInput {
    InputKind Kind = InputKind::Key;
    KeyPress Press;       // Key
    TerminalReply Reply;  // Reply
};

enum class PasteState : std::uint8_t {
    None,
    Open,  // between a paste's start and its end marker
    Tail,  // after an end marker: what follows is held until it is known to be typed
};

struct KeyDecoder {
    // The terminal's own key strings, tried before the common forms.
    std::vector<KeySequence> Table;
    bool Utf8 = true;  // typed characters come as UTF-8, else as Latin-1
    std::string Pending;
    long long LastByteMs = 0;
    PasteState Paste = PasteState::None;
    // The paste's end came in the bytes of this very feed: what follows it
    // there stood inside the pasted text (a terminal that does not take it
    // out), never typed behind it.
    bool EndInFeed = false;
    // Behind a paste's end, where each read of the held bytes ended and when
    // it came: held bytes that turn out typed are read with their own times.
    std::vector<std::pair<std::size_t, long long>> TailReads;
    // The answers the terminal still owes, from the device (AwaitReplies).
    int StatusAwaited = 0;
    int CursorAwaited = 0;
    // The cursor style answer is still to come: ESC P is its start, not Alt-P.
    bool StyleAwaited = false;
    // Owed answers taken from the bytes held behind a paste's end, in the
    // order taken; the first TailTakenBefore of them came in earlier feeds.
    // A marker behind them shows they were pasted text.
    std::vector<ReplyKind> TailTaken;
    std::size_t TailTakenBefore = 0;
    // Answers the device has had from pasted text in their stead: the
    // terminal still sends them, and they are dropped as they come.
    int StatusAgain = 0;
    int CursorAgain = 0;
    // An Esc just became a key when its time was up: the rest of a paste's
    // start marker or of an answer cut behind it may still come.
    bool EscTimedOut = false;
    // The terminal sends Esc and Alt keys as sequences of their own (the
    // kitty keyboard protocol is on): an Esc byte only ever begins one, so
    // it waits for the rest as for a cut answer, and nothing is Alt by timing.
    bool EscapesDisambiguated = false;
};

// The keys a terminal known by name sends otherwise than its entry says,
// to go beside the entry's key strings: Alacritty's keypad Enter sends a
// line feed in either keypad mode, though its entry names ESC O M.
[[nodiscard]] std::vector<KeySequence> KeysBesideTerminfo(const std::string& term);

// A decoder with nothing yet read. terminalKeys: sequences that begin with
// Esc, and control bytes that a terminal's key sends in place of the key the
// PC gives for that byte.
[[nodiscard]] KeyDecoder KeyDecoderFor(const std::vector<KeySequence>& terminalKeys, bool utf8);
// The answers the terminal owes for the requests the device has sent and
// not yet had answered or given up: status answers and cursor reports.
void AwaitReplies(KeyDecoder& d, int status, int cursor);
// The kitty keyboard protocol's request for its flags, the push of flag 1
// (Esc and Alt keys as sequences of their own) and its pop.
inline const char* const kKeyboardQuery = "\x1b[?u";
inline const char* const kKeyboardPush = "\x1b[>1u";
inline const char* const kKeyboardPop = "\x1b[<u";

// Takes the bytes that came at nowMs (none: only the clock moved on) and
// appends what they complete.
void FeedKeys(KeyDecoder& d, const std::string& bytes, long long nowMs, std::vector<DecodedInput>& out);
// When what waits must be settled (a pending Esc, a character or answer cut
// short, a paste's end or its tail); none when nothing waits.
[[nodiscard]] std::optional<long long> KeyDeadline(const KeyDecoder& d);

}  // namespace tavo
