/*
 * Sums the digits before and after the point separately in one left-to-right pass and applies the
 * sign last.
 */
#include "settings/numeric.h"

namespace tavo {

double NumericValue(const std::string& text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    double whole = 0;
    double fraction = 0;
    double scale = 1;
    bool digits = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        digits = true;
        // Saturates long before a double overflows: ranges checked here are tiny.
        if (whole < 1e18) whole = whole * 10 + (text[i] - '0');
    }
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            digits = true;
            if (scale > 1e-18) {
                // Each digit weighs a tenth of the one before: ".065" adds 0 * 0.1, 6 * 0.01 and 5
                // * 0.001.
                scale /= 10;
                fraction += (text[i] - '0') * scale;
            }
        }
    }
    // A sign or point without digits, such as "-.", ends here.
    if (!digits) return 0;
    return negative ? -(whole + fraction) : whole + fraction;
}

}  // namespace tavo
