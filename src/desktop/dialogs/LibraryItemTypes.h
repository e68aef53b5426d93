#pragma once
// The library's type numbers of the items the dialogs create and tell apart.

namespace tsm::dialogs {
inline constexpr int kCriteriaFolder = 31;  // a dynamic list, filled from its criteria
inline constexpr int kOnlineURL = 50;       // an online stream's file
}  // namespace tsm::dialogs
