// The printer: a page goes to the default printer through the spooler, or
// to TAVO.PRN when no printer takes it.
#pragma once

#include <string>

#include "console/console.h"
#include "devices/printer_file.h"
#include "platform-windows/codepage.h"

namespace tavo {

// How long the spooler may take before the page goes to the file instead.
constexpr unsigned kPrintTimeLimitMs = 10000;

// Sends the page to the printer of that name as a text document; false when
// the spooler refused it or did not finish within limitMs.
[[nodiscard]] bool SpoolPage(const CodePage& cp, const std::wstring& printer, const std::string& page,
                             unsigned limitMs = kPrintTimeLimitMs);
// The page to the default printer, else to TAVO.PRN.
[[nodiscard]] PrintOutcome PrintPage(const CodePage& cp, const std::string& page);

}  // namespace tavo
