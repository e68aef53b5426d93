/*
 * Turns a list of renderers into ready menu entries. Build shortens each name, RendererText
 * isolates it and appends the host, and MenuText doubles the ampersands last, over the finished
 * text.
 */
#include "desktop/Base/RendererListEntries.h"

#include "desktop/Base/Msg.h"
#include "desktop/Base/OutsideName.h"

// "A&B" becomes "A&&B", which a menu shows as "A&B".
std::string CRendererListEntries::MenuText(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '&') out += '&';
    }
    return out;
}

// The name must already have been through COutsideName::Shown, since Isolated relies on its
// control characters being gone. The isolation closes before the bracket, keeping the host outside
// it.
std::string CRendererListEntries::RendererText(const std::string& name, const std::string& host) {
    return MenuText(COutsideName::Isolated(name) + (host.empty() ? "" : " (" + host + ")"));
}

std::vector<MenuListEntry> CRendererListEntries::Build(const std::optional<std::vector<RendererName>>& renderers) {
    if (!renderers || renderers->empty()) return {{kNone, MenuText(CMsg(607).Text()), false}};
    std::vector<MenuListEntry> entries;
    for (size_t i = 0; i < renderers->size() && i < kMaxEntries; ++i) {
        const RendererName& renderer = (*renderers)[i];
        const std::string name = COutsideName::Shown(renderer.friendlyName);
        // Id and place both follow the index, so the third renderer gets kFirst + 2 and place 2.
        entries.push_back({kFirst + static_cast<unsigned>(i), RendererText(name, renderer.host), true, name,
                           renderer.host, static_cast<int>(i)});
    }
    // Entries beyond 239 would take other commands' ids: further renderers are only hinted at.
    if (renderers->size() > kMaxEntries) entries.push_back({0, "...", false});
    return entries;
}
