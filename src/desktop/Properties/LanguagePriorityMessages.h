#pragma once
// The refusal both device tabs show for a language priority list they cannot read.

namespace tsm::properties {
inline constexpr unsigned kBadLanguages = 298;  // the list is wrong
inline constexpr unsigned kLanguagesHow = 299;  // how to write it
}  // namespace tsm::properties
