/*
 * Converts between what the presenters hold and what the widgets show: picture states, edit texts
 * and filter strings. The picture travels both ways, from the state into the box on opening and
 * from the box into a new state on each change. Apart from the connection made for an editable
 * picture, the functions keep nothing themselves.
 */
#include "desktop/Dialogs/FolderDialogParts.h"

#include <QLineEdit>
#include <QStringList>

#include "desktop/Dialogs/DialogHeader.h"
#include "desktop/Dialogs/LibraryFolderNames.h"
#include "desktop/Widgets/AlphaPic.h"

namespace tsm::dialogs {

void ShowPicture(CAlphaPic* box, const PictureState& picture, long long builtInPicture) {
    if (picture.builtIn && picture.bytes.empty())
        box->SetPicture(static_cast<unsigned>(builtInPicture), 48);
    else
        box->SetPicture(reinterpret_cast<const unsigned char*>(picture.bytes.data()), picture.bytes.size());
}

PictureState PictureOf(const CAlphaPic* box) {
    // A built-in picture is no bytes of the item's own: nothing to store.
    if (box->IsResourceImage()) return {0, true, {}};
    // The image data may be null, and a std::string must not be built from a null pointer, so that
    // case gives empty bytes.
    const auto* bytes = reinterpret_cast<const char*>(box->GetImageData());
    return {box->GetImageHash(), false, bytes ? std::string(bytes, box->GetImageSize()) : std::string()};
}

// "Lists|*.m3u;*.pls||" splits into two parts and becomes "Lists (*.m3u *.pls)". The closing bars
// yield only empty parts, which are skipped, and a last description without patterns is dropped.
std::string FileDialogFilter(const std::string& pairs) {
    const QStringList parts = QString::fromStdString(pairs).split('|', Qt::SkipEmptyParts);
    QStringList entries;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns = QString(parts[i + 1]).replace(';', ' ');
        // A description that names its patterns already keeps them once.
        entries << (parts[i].endsWith(')') ? parts[i] : parts[i] + " (" + patterns + ")");
    }
    return entries.join(";;").toStdString();
}

void ShowText(QLineEdit* edit, const std::string& text) {
    const QString shown = QString::fromStdString(text);
    if (edit->text() != shown) edit->setText(shown);
}

void EditablePicture(CDialogHeader* header, const PictureState& picture, long long builtInPicture,
                     const std::function<void(const PictureState&)>& changed) {
    CAlphaPic* box = header->Picture();
    box->SetReadOnly(false);
    ShowPicture(box, picture, builtInPicture);
    // Connected after the opening picture is shown, so that showing it cannot be reported as a
    // user's change. The header as context ends the connection when it is destroyed.
    QObject::connect(box, &CAlphaPic::PictureChanged, header, [box, changed] { changed(PictureOf(box)); });
}

// The result may point into `own`, so the caller must keep `own` alive as long as it uses the
// names.
IFolderNames* NamesOrLibrary(IFolderNames* names, std::unique_ptr<IFolderNames>& own, CDB* db) {
    if (names) return names;
    own = std::make_unique<CLibraryFolderNames>(db);
    return own.get();
}

}  // namespace tsm::dialogs
