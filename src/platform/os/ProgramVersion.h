#pragma once
// The program's version text as the build recorded it (the project version,
// four numbers "major.minor.patch.tweak"), in place of a version resource.

#include <optional>
#include <string>

namespace tsm::os {

std::string GetProgramVersionText();
// The same with its numbers joined by dots alone ("2, 5, 0, 0" gives "2.5.0.0"),
// as the program names itself to other programs.
std::string GetProgramFileVersion();

// Tests stand in a text of their own ("" plays a program without version
// information); std::nullopt brings back the built-in one.
void SetProgramVersionTextForTesting(std::optional<std::string> text);

}  // namespace tsm::os
