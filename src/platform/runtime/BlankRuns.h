#pragma once
// A name a peer gave itself, made to read as what it shows: valid UTF-8 (as
// Utf8Sanitize makes it), every run of blank or invisible characters (spaces of any
// width, controls, zero-width and bidirectional format characters, fillers that
// draw nothing) one ASCII space, none at either end. Padding can then push nothing
// that follows the name out of sight, nor make it read as another name. A single
// joiner or variation selector after a visible character stays: scripts and emoji
// are written with it.

#include <string>
#include <string_view>

namespace tsm::str {

std::string CollapseBlankRuns(std::string_view text);

}  // namespace tsm::str
