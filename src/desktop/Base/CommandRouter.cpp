#include "desktop/Base/CommandRouter.h"

#include <QMetaObject>
#include <QPointer>
#include <stdexcept>

CCommandRouter::CCommandRouter(QObject* owner) : m_Owner(owner) {}

CCommandRouter::~CCommandRouter() = default;

CCommand& CCommandRouter::Add(unsigned id, unsigned textId, Handler handler, UpdateRule rule) {
    if (m_Commands.count(id) != 0) throw std::logic_error("command " + std::to_string(id) + " added twice");
    if (handler) {
        // The handler may close or end the window that owns the router: refresh only while it lives.
        handler = [this, handler = std::move(handler)] {
            const QPointer<QObject> alive(&m_Queue);
            handler();
            if (alive) RefreshSoon();
        };
    }
    auto command = std::make_unique<CCommand>(id, textId, std::move(handler), std::move(rule), m_Owner);
    return *(m_Commands[id] = std::move(command));
}

CCommand* CCommandRouter::Find(unsigned id) const {
    const auto found = m_Commands.find(id);
    return found == m_Commands.end() ? nullptr : found->second.get();
}

std::vector<unsigned> CCommandRouter::Ids() const {
    std::vector<unsigned> ids;
    for (const auto& [id, command] : m_Commands) ids.push_back(id);
    return ids;
}

bool CCommandRouter::Run(unsigned id) const {
    if (const CCommand* command = Find(id)) return command->Run();
    return RunOldWay(id);
}

CmdUI CCommandRouter::Update(unsigned id) const {
    if (const CCommand* command = Find(id)) return command->State();
    return UpdateOldWay(id);
}

bool CCommandRouter::RoutedOldWay(unsigned id) const { return m_Own.count(id) != 0 || m_Forwarded.count(id) != 0; }

bool CCommandRouter::RunOldWay(unsigned id) const {
    if (const auto own = m_Own.find(id); own != m_Own.end()) {
        if (!own->second.handler) return false;
        own->second.handler();
        return true;
    }
    const auto forwarded = m_Forwarded.find(id);
    if (forwarded == m_Forwarded.end()) return false;
    const auto target = m_Targets.find(forwarded->second);
    if (target == m_Targets.end() || !target->second.run) return false;
    target->second.run(id);
    return true;
}

CmdUI CCommandRouter::UpdateOldWay(unsigned id) const {
    CmdUI ui;
    if (const auto own = m_Own.find(id); own != m_Own.end()) {
        if (own->second.update) own->second.update(ui);
        return ui;
    }
    const auto forwarded = m_Forwarded.find(id);
    const auto target = forwarded == m_Forwarded.end() ? m_Targets.end() : m_Targets.find(forwarded->second);
    if (target == m_Targets.end()) {
        ui.enabled = false;
        return ui;
    }
    if (target->second.update) target->second.update(id, ui);
    return ui;
}

void CCommandRouter::RefreshSoon() {
    if (m_RefreshQueued) return;
    m_RefreshQueued = true;
    QMetaObject::invokeMethod(
        &m_Queue, [this] { RefreshNow(); }, Qt::QueuedConnection);
}

void CCommandRouter::RefreshNow() {
    m_RefreshQueued = false;
    ++m_Passes;
    for (const auto& [id, command] : m_Commands) command->Refresh();
}

void CCommandRouter::Handle(unsigned id, Handler handler, UpdateRule update) {
    m_Own[id] = {std::move(handler), std::move(update)};
}

void CCommandRouter::Forward(unsigned id, const std::string& target) { m_Forwarded[id] = target; }

void CCommandRouter::RegisterTarget(const std::string& name, Target target) { m_Targets[name] = std::move(target); }

void CCommandRouter::UnregisterTarget(const std::string& name) { m_Targets.erase(name); }
