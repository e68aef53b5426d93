#pragma once
// The extension text of a disk folder: entries, each a dot and an extension,
// joined by ";". The kind boxes add and remove the library's default lists, and
// OK asks whether the list changed as a set of entries counted with repeats.
#include <string>
#include <vector>

namespace tsm::dialogs {

// The text split at ";": every piece, empty ones too; an empty text has none.
std::vector<std::string> SplitExtensions(const std::string& text);
// The text after ticking (add) or unticking (remove) a kind whose default list is
// `defaults`: added entries go after those present, in the list's order; entries
// compare ignoring case; the result holds the non-empty entries, each with ";".
std::string ToggleExtensions(const std::string& text, const std::string& defaults, bool ticked);
// True when both texts hold the same entries, counted with repeats, ignoring
// order and letter case.
bool SameExtensionEntries(const std::string& before, const std::string& after);

}  // namespace tsm::dialogs
