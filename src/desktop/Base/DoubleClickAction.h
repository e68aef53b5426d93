#pragma once
// What a double click on a library file does, as the user chose it in the options
// ("defaultDoubleClick"; the numbers are the stored setting's). A number outside
// them shows the file's properties.

#include "desktop/Base/Profile.h"

enum class DoubleClickAction : int { kProperties = 0, kPlayLocally = 1, kAddToDeviceQueue = 2, kTranscode = 3 };

inline DoubleClickAction StoredDoubleClickAction() {
    const int stored = tsm::desktop::profile::GetInt("Settings", "defaultDoubleClick",
                                                     static_cast<int>(DoubleClickAction::kPlayLocally));
    return stored >= static_cast<int>(DoubleClickAction::kProperties) &&
                   stored <= static_cast<int>(DoubleClickAction::kTranscode)
               ? static_cast<DoubleClickAction>(stored)
               : DoubleClickAction::kProperties;
}
