// The settings' names, as scripts, the command line and its completion call
// them: "SalesCategory1" ... "FooterLine6", in slot order.
#pragma once

#include <optional>
#include <string>

#include "settings/settings.h"

namespace tavo {

// The name of slot n, n from 1 to kSlots.
std::string SettingName(int n);
// The slot called name, whatever its case; none for any other name.
[[nodiscard]] std::optional<Slot> FindSetting(const std::string& name);

}  // namespace tavo
