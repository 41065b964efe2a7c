// The printer: a page goes to the print queue, or to TAVO.PRN when no queue
// takes it.
#pragma once

#include <string>

#include "console/console.h"

namespace tavo {

void PrintPage(const std::string& page, PrintOutcome& outcome);

// How long lp may take before the page goes to the file instead.
constexpr int kPrintTimeLimitMs = 10000;

}  // namespace tavo
