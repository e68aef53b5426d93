#pragma once
// The entry of a combo box that carries an item data: the first one, counting from
// 0, or -1 when none does (also for an empty combo), so that passing the result to
// the combo's selection clears it.
#include <cstdint>
#include <vector>

class QComboBox;

namespace tsm::dialogs {
// Over the item data of the entries, in order (what the presenters keep).
int FindItemData(const std::vector<std::int64_t>& data, std::int64_t value);
}  // namespace tsm::dialogs

// Compares the entries' data read as signed 32-bit numbers.
int SelectComboItemByData(const QComboBox* combo, std::int32_t value);
// Compares the full 64-bit data.
int SelectComboItemByData64(const QComboBox* combo, std::int64_t value);
