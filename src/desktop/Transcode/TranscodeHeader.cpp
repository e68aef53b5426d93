/*
 * Helper functions shared by the transcode dialogs for their header and drop-down lists. ShowList
 * copies a presenter's list into a combo box without raising signals, and OnPicked connects the
 * opposite direction, passing the user's pick on and then refreshing.
 */
#include "desktop/Transcode/TranscodeHeader.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <memory>

#include "core/Database/Main/DB.h"
#include "desktop/Base/Msg.h"
#include "desktop/Dialogs/DialogHeader.h"
#include "desktop/Widgets/AlphaPic.h"

namespace tsm::transcode {

namespace {
constexpr unsigned kTranscodePicture = 185;
}

void SetHeader(CDialogHeader* header, unsigned titleId, unsigned explanationId, long long thumbnailID) {
    header->SetTexts(CMsg(titleId).Text(), CMsg(explanationId).Text());
    header->Picture()->SetReadOnly(true);
    std::unique_ptr<unsigned char[]> bytes;
    unsigned size = 0;
    // An id of 0 or less skips the database; a missing or empty image also ends in the standard
    // picture.
    CDB* db = thumbnailID > 0 ? CDB::GetDB(false) : nullptr;
    if (db && db->GetThumbnailImage(thumbnailID, bytes, size) && bytes && size > 0)
        header->Picture()->SetPicture(bytes.get(), size);
    else
        header->Picture()->SetPicture(kTranscodePicture, 48);
}

void ShowList(QComboBox* combo, const CTranscodeList& list) {
    // Clearing and adding items changes the current index, which would otherwise reach the
    // handlers as if the user had picked something.
    const QSignalBlocker block(combo);
    combo->clear();
    for (const CTranscodeListEntry& entry : list.entries) combo->addItem(QString::fromStdString(entry.text));
    // Set after the items, because Qt selects the first item added to an empty combo box; -1
    // leaves nothing selected.
    combo->setCurrentIndex(list.selected);
    combo->setEnabled(list.enabled);
}

void OnPicked(QComboBox* combo, QObject* context, const bool* refreshing, std::function<void(int)> chosen,
              std::function<void()> refresh) {
    QObject::connect(combo, &QComboBox::currentIndexChanged, context,
                     [refreshing, chosen = std::move(chosen), refresh = std::move(refresh)](int index) {
                         // The flag is read through the pointer at each signal, so it must live as
                         // long as the connection.
                         if (*refreshing) return;
                         chosen(index);
                         refresh();
                     });
}

}  // namespace tsm::transcode
