#pragma once
// "Play To Device": one entry per renderer the media controller knows when the
// popup opens (210 + i, its name and address), at most thirty and then a disabled
// "...", or the single disabled 209 "No Renderer Devices Found!" without a
// controller or renderers. The entries play on their renderer through the
// library list: one command, each entry with its renderer's place. A long name is shortened to fit NameRoom, its
// address never.

#include <QFont>
#include <optional>

#include "desktop/Base/RendererListEntries.h"
#include "desktop/Widgets/ControlList.h"

class CCommandRouter;

class CControlRendererList : public CControlList {
public:
    // Nullopt: no media controller.
    using Source = std::function<std::optional<std::vector<RendererName>>()>;

    // A renderer's entry is an entry of the router's Play To Device (kRendererList)
    // for its place; without that command it is disabled.
    CControlRendererList(QMenu* menu, QAction* placeholder, Source source, const CCommandRouter& router);

    // The widest a renderer's name is drawn in an entry, in pixels of that font.
    static int NameRoom(const QFont& font);

protected:
    void AddEntries() override;

private:
    Source m_Source;
    const CCommandRouter& m_Router;
};

// The server list behaves as the renderer list; no menu holds one.
using CControlServerList = CControlRendererList;
