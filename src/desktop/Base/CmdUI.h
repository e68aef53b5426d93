#pragma once
// The state a command's entries show: enabled, checked, a changed text, or the
// state of a state entry (play or stop, pause or resume, mute or unmute).

#include <optional>
#include <string>

struct CmdUI {
    bool enabled = true;
    std::optional<bool> checked;      // set: the entry shows a check mark
    std::optional<std::string> text;  // set: the entry's text changes
    // Set: a state entry (play, pause, mute) shows this state of the selected renderer.
    std::optional<bool> state;
};
