#pragma once
// The program's version text as the build recorded it (the project version,
// four numbers "major.minor.patch.tweak"), in place of a version resource.

#include <optional>
#include <string>

namespace tsm::os {

std::string GetProgramVersionText();

// Tests stand in a text of their own ("" plays a program without version
// information); std::nullopt brings back the built-in one.
void SetProgramVersionTextForTesting(std::optional<std::string> text);

}  // namespace tsm::os
