// TAVO.PRN: where a page goes that no printer took, on either system.
#pragma once

#include <string>

#include "console/console.h"

namespace tavo {

inline const char* const kPrinterFile = "TAVO.PRN";

// Appends text to TAVO.PRN whole or not at all. Only a plain file with a
// write bit takes it, even for root; a link is followed only to a file of
// the program's user's or of the link's owner's, and never to make a file;
// a failed append is cut back to the old length, and a file this call made
// is removed again: PrintSavedToFile or PrintLost.
[[nodiscard]] PrintOutcome AppendToPrinterFile(const std::string& text);

}  // namespace tavo
