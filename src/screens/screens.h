// The setting entry screens: category names, numbers, labour tax, header and
// footer lines.
#pragma once

#include "app/app.h"

namespace tavo {

void EditCategoryNames(App& app);
void EditNumbers(App& app);
void EditLaborTax(App& app);
void EditHeaderLines(App& app);
void EditFooterLines(App& app);

}  // namespace tavo
