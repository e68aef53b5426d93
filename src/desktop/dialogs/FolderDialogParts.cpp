/*
 * Moves data between plain values and the controls of folder dialogs. A picture enters its box
 * through ShowPicture and is read back through PictureOf; EditablePicture joins the two, so that
 * each change hands the caller a fresh PictureState.
 */
#include "desktop/dialogs/FolderDialogParts.h"

#include <QComboBox>
#include <QLineEdit>

#include "core/Database/Main/DBFuncs.h"
#include "desktop/Controls/PictureBox.h"
#include "desktop/dialogs/DialogHeader.h"
#include "desktop/dialogs/LibraryFolderNames.h"

namespace tsm::dialogs {

void FillParentalRatingCombo(QComboBox* combo) {
    combo->clear();
    for (int level = 0; level <= 7; ++level) {
        std::string name = CDBFuncs::GetParentalRatingName(level);
        if (name.empty()) name = "Unknown";
        combo->addItem(QString::fromStdString(name), level);
    }
}

void ShowPicture(CAlphaPic* box, const PictureState& picture, long long builtInPicture) {
    // Bytes win over the built-in picture, even when builtIn is set.
    if (picture.builtIn && picture.bytes.empty())
        box->SetPicture(builtInPicture, 48);
    else
        box->SetPicture(QByteArray::fromStdString(picture.bytes));
}

PictureState PictureOf(const CAlphaPic* box) {
    return {box->GetImageHash(), box->IsResourceImage(), box->GetImageData().toStdString()};
}

void ShowText(QLineEdit* edit, const std::string& text) {
    const QString shown = QString::fromStdString(text);
    // setText moves the cursor to the end and clears the undo history, so an equal text is not set
    // again.
    if (edit->text() != shown) edit->setText(shown);
}

void EditablePicture(CDialogHeader* header, const PictureState& picture, long long builtInPicture,
                     const std::function<void(const PictureState&)>& changed) {
    CAlphaPic* box = header->Picture();
    box->SetReadOnly(false);
    ShowPicture(box, picture, builtInPicture);
    // The connection holds its own copy of changed and ends with the header, its context object.
    QObject::connect(box, &CAlphaPic::PictureChanged, header, [box, changed] { changed(PictureOf(box)); });
}

// When names is null the result belongs to own, which must then outlive its use; otherwise own
// stays untouched.
IFolderNames* NamesOrLibrary(IFolderNames* names, std::unique_ptr<IFolderNames>& own, CDB* db) {
    if (names) return names;
    own = std::make_unique<CLibraryFolderNames>(db);
    return own.get();
}

}  // namespace tsm::dialogs
