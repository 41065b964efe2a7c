// Console key events to PC key pairs, straight from the scan code and the
// character, as the PC keyboard gives them.
#pragma once

#include <cstdint>

#include "console/console.h"

namespace tavo {

// The fields of one console key event that decide the key.
struct ConsoleKey {
    bool down = true;
    unsigned vk = 0;          // virtual-key code
    unsigned scan = 0;        // PC scan code
    wchar_t ch = 0;           // UTF-16 unit typed, 0 for none
    unsigned long state = 0;  // control-key state (Alt, Ctrl, Shift, enhanced)
};

enum KeyOutcome : int {
    KeyIgnored = 0,    // a release, a lone modifier, a key with no PC pair
    KeyDelivered = 1,  // press holds the key
    KeyRefused = 2,    // a character a setting cannot hold: the bell answers it
};

// What a key event stands for: Press holds the key where it is delivered.
struct TranslatedKey {
    KeyOutcome Outcome = KeyIgnored;
    KeyPress Press;
};
[[nodiscard]] TranslatedKey TranslateKey(const ConsoleKey& key);

}  // namespace tavo
