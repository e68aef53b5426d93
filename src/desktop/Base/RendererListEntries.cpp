#include "desktop/Base/OutsideName.h"
#include "desktop/Base/RendererListEntries.h"

#include "desktop/Base/Msg.h"

std::string CRendererListEntries::MenuText(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '&') out += '&';
    }
    return out;
}

std::vector<MenuListEntry> CRendererListEntries::Build(const std::optional<std::vector<RendererName>>& renderers) {
    if (!renderers || renderers->empty()) return {{kNone, MenuText(CMsg(607).Text()), false}};
    std::vector<MenuListEntry> entries;
    for (size_t i = 0; i < renderers->size() && i < kMaxEntries; ++i) {
        const RendererName& renderer = (*renderers)[i];
        const std::string suffix = renderer.host.empty() ? "" : " (" + renderer.host + ")";
        entries.push_back(
            {kFirst + static_cast<unsigned>(i), MenuText(COutsideName::Caption(renderer.friendlyName) + suffix), true});
    }
    // Ids beyond 239 belong to other commands: further renderers are only hinted at.
    if (renderers->size() > kMaxEntries) entries.push_back({0, "...", false});
    return entries;
}
