#include "desktop/App/PaneRegistry.h"

#include <QPointer>
#include <QWidget>
#include <array>

namespace {
// QPointer: a pane's window closed with its parent is gone from here at once.
std::array<QPointer<QWidget>, static_cast<size_t>(CPaneRegistry::Pane::Count)>& RegisteredPanes() {
    static std::array<QPointer<QWidget>, static_cast<size_t>(CPaneRegistry::Pane::Count)> panes;
    return panes;
}
}  // namespace

void CPaneRegistry::Register(Pane pane, QWidget* view) { RegisteredPanes()[static_cast<size_t>(pane)] = view; }

QWidget* CPaneRegistry::Find(Pane pane) { return RegisteredPanes()[static_cast<size_t>(pane)].data(); }
