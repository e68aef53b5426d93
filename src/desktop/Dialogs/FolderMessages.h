#pragma once
// Texts of the string table every folder and item dialog shares.

namespace tsm::dialogs {
inline constexpr unsigned kEmptyName = 291;  // an item needs a name
inline constexpr unsigned kUntitled = 344;   // the name a new item starts with
}  // namespace tsm::dialogs
