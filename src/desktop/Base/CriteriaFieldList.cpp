/*
 * Picks the criteria fields and the sort fields out of one table by a bit mask and pairs each code
 * with its name. Criteria fields keep the order of the table, while sort fields are put in order
 * of name after the filter. The names are looked up on each call, so a list fetched before a
 * language change keeps the old names.
 */
#include "desktop/Base/CriteriaFieldList.h"

#include <algorithm>

#include "desktop/Base/Msg.h"
#include "platform/runtime/StringUtil.h"

namespace {
// These are bits: kBoth is 1 | 2, so code 21 passes the test for either list, while code 6 gives 1
// & 2 = 0 for sorting and is left out.
enum FieldLists { kCriteria = 1, kSort = 2, kBoth = 3 };

struct FieldRow {
    unsigned textId;    // 0: the fixed text
    const char* fixed;  // the group brackets, which no language names otherwise
    int code;
    int lists;
};

// In the order of the criteria rows' list.
constexpr FieldRow kFieldTable[] = {
    {350, "", CCriteriaFieldList::kNoField, kCriteria},
    {0, "(", CCriteriaFieldList::kOpenGroup, kCriteria},
    {0, ")", CCriteriaFieldList::kCloseGroup, kCriteria},
    {315, "", 6, kCriteria},
    {314, "", 5, kCriteria},
    {313, "", 4, kCriteria},
    {351, "", 21, kBoth},
    {316, "", 15, kCriteria},
    {352, "", 17, kSort},
    {570, "", 25, kSort},
    {571, "", 26, kSort},
    {353, "", 22, kSort},
    {354, "", 20, kBoth},
    {355, "", 2, kCriteria},
    {317, "", 3, kCriteria},
    {356, "", 13, kBoth},
    {357, "", 10, kBoth},
    {358, "", 18, kBoth},
    {359, "", 8, kBoth},
    {360, "", 14, kBoth},
    {710, "", 201, kSort},
    {361, "", 7, kBoth},
    {362, "", 11, kBoth},
    {318, "", 16, kCriteria},
    {363, "", 19, kBoth},
    {821, "", 27, kBoth},
    {364, "", 1, kBoth},
    {365, "", 12, kBoth},
    {366, "", 9, kBoth},
};

// Built on each call: the names are those of the language in use now.
std::vector<CriteriaFieldEntry> FieldsOf(int list) {
    std::vector<CriteriaFieldEntry> fields;
    for (const FieldRow& field : kFieldTable)
        if (field.lists & list) fields.push_back({field.code, field.textId ? CMsg(field.textId).Text() : field.fixed});
    return fields;
}
}  // namespace

std::vector<CriteriaFieldEntry> CCriteriaFieldList::CriteriaFields() { return FieldsOf(kCriteria); }

std::vector<CriteriaFieldEntry> CCriteriaFieldList::SortFields() {
    std::vector<CriteriaFieldEntry> fields = FieldsOf(kSort);
    // Names that differ only in case compare as equal, and the stable sort leaves those in table
    // order.
    std::stable_sort(fields.begin(), fields.end(), [](const CriteriaFieldEntry& a, const CriteriaFieldEntry& b) {
        return tsm::str::CompareNoCase(a.text, b.text) < 0;
    });
    return fields;
}
