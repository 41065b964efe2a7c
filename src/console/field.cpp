#include "console/field.h"

namespace tavo {

// Not built yet: ends at once as Enter would.
void EditField(Console&, std::string& value, int width, int, int, int, int, int, std::int16_t& status) {
    if (static_cast<int>(value.size()) > width) value.resize(static_cast<std::size_t>(width < 0 ? 0 : width));
    status = 13;
}

}  // namespace tavo
