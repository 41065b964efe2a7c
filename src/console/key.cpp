/*
 * Turns a Key into text through one table built from the same macro lists that declare the key
 * constants, so a key added to a list gains its name here too. DescribeKey asks KeyName first, and
 * both stream printers go through DescribeKey.
 */
#include "console/key.h"

namespace tavo {

namespace {
struct NamedKey {
    Key key;
    const char* name;
};

constexpr NamedKey kNamedKeys[] = {
#define TAVO_NAME_KEY(name, code) {Key::name, #name},
    TAVO_EXTENDED_KEYS(TAVO_NAME_KEY) TAVO_CONTROL_KEYS(TAVO_NAME_KEY)
#undef TAVO_NAME_KEY
};

// A key named twice would be shown by its first name only.
constexpr bool EachKeyOnce() {
    for (const NamedKey& a : kNamedKeys)
        for (const NamedKey& b : kNamedKeys)
            if (&a != &b && a.key == b.key) return false;
    return true;
}
static_assert(EachKeyOnce(), "each key has one name");
}  // namespace

std::optional<std::string> KeyName(Key key) {
    for (const NamedKey& named : kNamedKeys)
        if (named.key == key) return std::string(named.name);
    return std::nullopt;
}

std::string DescribeKey(Key key) {
    if (const auto name = KeyName(key)) return *name;
    // A pair such as {65, 30} falls through to the numbers, since its scan code would be lost in
    // quotes.
    if (key.Ch >= 32 && key.Ch < 127 && key.Scan == 0) return std::string{'\'', static_cast<char>(key.Ch), '\''};
    return "Key{" + std::to_string(key.Ch) + ", " + std::to_string(key.Scan) + "}";
}

std::string ChoiceText(Key key) {
    // F1 gives a NUL and character 59.
    if (key.IsExtended()) return std::string{'\0', static_cast<char>(key.Scan)};
    return std::string(1, static_cast<char>(key.Ch));
}

void PrintTo(const Key& key, std::ostream* out) { *out << DescribeKey(key); }

std::ostream& operator<<(std::ostream& out, const Key& key) { return out << DescribeKey(key); }

}  // namespace tavo
