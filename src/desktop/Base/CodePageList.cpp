#include "desktop/Base/CodePageList.h"

#include <algorithm>
#include <iterator>

#include "desktop/Base/Msg.h"
#include "platform/runtime/StringUtil.h"

namespace {
struct NamedCodePage {
    unsigned textId;
    int code;
};

// "Default", then the string ids 755 to 774 in the list's order.
constexpr NamedCodePage kCodePages[] = {
    {782, 0},    {755, 874},  {756, 932},  {757, 936},   {758, 949},   {759, 950},  {760, 1200},
    {761, 1201}, {762, 1250}, {763, 1251}, {764, 1252},  {765, 1253},  {766, 1254}, {767, 1255},
    {768, 1256}, {769, 1257}, {770, 1258}, {771, 65000}, {772, 65001}, {773, 850},  {774, 852},
};
}  // namespace

// Built on each call: the names are those of the language in use now.
std::vector<CodePageEntry> CCodePageList::Named() {
    std::vector<CodePageEntry> list;
    list.reserve(std::size(kCodePages));
    for (const auto& [textId, code] : kCodePages) list.push_back({code, CMsg(textId).Text()});
    return list;
}

std::vector<CodePageEntry> CCodePageList::SortedByName() {
    std::vector<CodePageEntry> list = Named();
    std::stable_sort(list.begin(), list.end(), [](const CodePageEntry& a, const CodePageEntry& b) {
        return tsm::str::CompareNoCase(a.text, b.text) < 0;
    });
    return list;
}
