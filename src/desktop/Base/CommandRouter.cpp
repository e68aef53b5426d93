#include "desktop/Base/CommandRouter.h"

void CCommandRouter::Handle(unsigned id, Handler handler, UpdateRule update) {
    m_Own[id] = {std::move(handler), std::move(update)};
}

void CCommandRouter::Forward(unsigned id, const std::string& target) { m_Forwarded[id] = target; }

void CCommandRouter::RegisterTarget(const std::string& name, Target target) { m_Targets[name] = std::move(target); }

void CCommandRouter::UnregisterTarget(const std::string& name) { m_Targets.erase(name); }

bool CCommandRouter::Run(unsigned id) const {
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

CmdUI CCommandRouter::Update(unsigned id) const {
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
