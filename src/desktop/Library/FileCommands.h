#pragma once
// The media list's entries into the file dialogs: File Properties on a file row
// (the list repopulated and the generated folders recounted when it stored
// changes) and Get File Information.
class CTesmarinMediaTreeView;
class CTesmarinMediaView;

namespace tsm::properties {
// True when the dialog ended with OK.
bool OpenFileProperties(CTesmarinMediaView& view, int row, CTesmarinMediaTreeView* tree);
void OpenFileInformation(CTesmarinMediaView& view, int row);
}  // namespace tsm::properties
