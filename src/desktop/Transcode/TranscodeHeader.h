#pragma once
// What the transcode dialogs' windows share: the header with the file's thumbnail
// (or the built-in transcode picture) and a drop-down showing a presenter's list.
#include <functional>

#include "desktop/Transcode/TranscodeDeviceEntries.h"

class CDialogHeader;
class QComboBox;
class QObject;

namespace tsm::transcode {

void SetHeader(CDialogHeader* header, unsigned titleId, unsigned explanationId, long long thumbnailID);
void ShowList(QComboBox* combo, const CTranscodeList& list);
// Runs `chosen` with the index the user picks, then `refresh`; a change made while
// the window shows the presenter's lists (`*refreshing` set) is not the user's.
void OnPicked(QComboBox* combo, QObject* context, const bool* refreshing, std::function<void(int)> chosen,
              std::function<void()> refresh);

}  // namespace tsm::transcode
