// The printer: a page goes to the print queue, or to TAVO.PRN when no queue
// takes it.
#pragma once

#include <string>

#include "console/console.h"

namespace tavo {

// How long lp may take before the page goes to the file instead.
constexpr int kPrintTimeLimitMs = 10000;

// limitMs is lp's time limit; tests set a short one.
[[nodiscard]] PrintOutcome PrintPage(const std::string& page, int limitMs = kPrintTimeLimitMs);

}  // namespace tavo
