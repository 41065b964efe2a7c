// The settings' names, as scripts, the command line and its completion call
// them: "SalesCategory1" ... "FooterLine6", in slot order.
#pragma once

#include <string>

namespace tavo {

// The name of slot n, n from 1 to 33.
std::string SettingName(int n);
// The slot called name, whatever its case; found is false for any other name.
void FindSetting(const std::string& name, int& slot, bool& found);

}  // namespace tavo
