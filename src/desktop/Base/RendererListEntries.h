#pragma once
// The entries of a "Play To Device" popup for the renderers known at the moment
// it opens: place i, shown as entry 210 + i, for renderer i (its name, and its address in brackets when it
// has one), at most 30 of them, then a disabled "..." when there are more; without
// a controller or renderers the single disabled entry 209. Names are shown as
// typed: an "&" in them never becomes a mnemonic. The address is what tells two
// renderers of one name apart, so a menu shortens the name, never the address.

#include <optional>
#include <string>
#include <vector>

#include "desktop/Base/CommandIds.h"

struct RendererName {
    std::string friendlyName;
    std::string host;  // of the renderer's base address; may be empty
};

struct MenuListEntry {
    unsigned commandId = 0;  // the entry's id; 0: the disabled "..."
    std::string text;        // ready for a menu ("&" doubled)
    bool enabled = true;
    std::string name;  // a renderer's name as shown, before isolation; empty for others
    std::string host;
    int place = -1;  // a renderer's place in the list, which Play To Device takes; -1 for others
};

class CRendererListEntries {
public:
    static constexpr unsigned kNone = CommandId::kNoRenderer;
    static constexpr unsigned kFirst = CommandId::kFirstRenderer;
    static constexpr unsigned kMaxEntries = 30;

    // Null: no media controller.
    static std::vector<MenuListEntry> Build(const std::optional<std::vector<RendererName>>& renderers);
    static std::string MenuText(const std::string& text);
    // A renderer's entry: its name (shortened or not) isolated, then its address.
    static std::string RendererText(const std::string& name, const std::string& host);
};
