/*
 * Linear searches that return the index of the first entry with the wanted data.
 */
#include "desktop/Dialogs/ComboFinder.h"

#include <QComboBox>

namespace tsm::dialogs {
int FindItemData(const std::vector<std::int64_t>& data, std::int64_t value) {
    for (size_t index = 0; index < data.size(); ++index)
        if (data[index] == value) return static_cast<int>(index);
    return -1;
}
}  // namespace tsm::dialogs

// Only the low 32 bits of an entry count: data 4294967295 matches -1.
int SelectComboItemByData(const QComboBox* combo, std::int32_t value) {
    for (int index = 0; index < combo->count(); ++index)
        if (static_cast<std::int32_t>(combo->itemData(index).toLongLong()) == value) return index;
    return -1;
}

int SelectComboItemByData64(const QComboBox* combo, std::int64_t value) {
    // An entry without data reads as 0, so searching for 0 can find it.
    for (int index = 0; index < combo->count(); ++index)
        if (combo->itemData(index).toLongLong() == value) return index;
    return -1;
}
