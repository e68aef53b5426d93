#pragma once
// Pieces the folder dialogs share: the header picture from a presenter's picture
// state, and back; the texts of edits; the file chooser's filter.
#include <functional>
#include <memory>
#include <string>

#include "desktop/Dialogs/PictureStore.h"

class CAlphaPic;
class CDB;
class CDialogHeader;
class IFolderNames;
class QLineEdit;

namespace tsm::dialogs {
// Shows the state: its bytes, or the built-in picture when it is one.
void ShowPicture(CAlphaPic* box, const PictureState& picture, long long builtInPicture);
PictureState PictureOf(const CAlphaPic* box);
// Puts the presenter's text into the edit unless it is there already, so that the
// cursor of an edit being typed in stays where it is.
void ShowText(QLineEdit* edit, const std::string& text);
// Makes the header's picture editable, shows the item's picture and reports each
// change the user makes.
void EditablePicture(CDialogHeader* header, const PictureState& picture, long long builtInPicture,
                     const std::function<void(const PictureState&)>& changed);
// A "description|patterns|...||" filter of the string table in the file dialog's
// form: "description (patterns)" entries joined by ";;", patterns separated by blanks.
std::string FileDialogFilter(const std::string& pairs);
// The siblings' titles given, else the library's (kept in `own`).
IFolderNames* NamesOrLibrary(IFolderNames* names, std::unique_ptr<IFolderNames>& own, CDB* db);
}  // namespace tsm::dialogs
