// Deleting the invoicing program's customer or invoice data file.
#pragma once

#include "app/app.h"

namespace tavo {

void EraseDataFiles(App& app);

}  // namespace tavo
