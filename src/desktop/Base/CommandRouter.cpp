/*
 * Keeps the commands by id, passes runs and state queries on to them, and gathers state changes
 * into refresh passes. Add wraps each handler so that Ran follows it; Ran drops the shared cached
 * state and queues a pass through m_Queue. RefreshNow then has each command apply its rule to its
 * entries.
 */
#include "desktop/Base/CommandRouter.h"

#include <QMetaObject>
#include <QPointer>
#include <stdexcept>

CCommandRouter::CCommandRouter(QObject* owner) : m_Owner(owner) {}

CCommandRouter::~CCommandRouter() = default;

CCommand& CCommandRouter::Add(unsigned id, unsigned textId, Handler handler, UpdateRule rule) {
    // Checked before the command is made, so a duplicate throws without leaving a second action on
    // the owner.
    CheckNew(id);
    // An empty handler stays empty, so that CCommand::Run still reports false for it.
    if (handler) {
        handler = [this, handler = std::move(handler)] {
            // m_Queue is a member of the router and dies with it, so this pointer turns null if
            // the handler ends the router.
            const QPointer<QObject> alive(&m_Queue);
            handler();
            Ran(alive);
        };
    }
    return Keep(std::make_unique<CCommand>(id, textId, std::move(handler), std::move(rule), m_Owner));
}

CCommand& CCommandRouter::Add(unsigned id, unsigned textId, CCommand::PlaceHandler handler, CCommand::PlaceRule rule) {
    CheckNew(id);
    handler = [this, handler = std::move(handler)](int place) {
        const QPointer<QObject> alive(&m_Queue);
        handler(place);
        Ran(alive);
    };
    return Keep(std::make_unique<CCommand>(id, textId, std::move(handler), std::move(rule), m_Owner));
}

void CCommandRouter::CheckNew(unsigned id) const {
    if (m_Commands.count(id) != 0) throw std::logic_error("command " + std::to_string(id) + " added twice");
}

// The map holds pointers, so the returned reference stays good as further commands are added.
CCommand& CCommandRouter::Keep(std::unique_ptr<CCommand> command) {
    const unsigned id = command->Id();
    return *(m_Commands[id] = std::move(command));
}

void CCommandRouter::Ran(const QPointer<QObject>& alive) {
    // The handler may close or end the window that owns the router: refresh only while it lives.
    if (!alive) return;
    // Done at once, not just in the queued pass, so that a menu opening before that pass reads
    // fresh state.
    Forget();
    RefreshSoon();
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

// The rule is not asked here; commands added through Of check it in their own handler. True
// therefore means that a handler was called, even if that check held the action back.
bool CCommandRouter::Run(unsigned id) const {
    const CCommand* command = Find(id);
    return command && command->Run();
}

CmdUI CCommandRouter::Update(unsigned id) const {
    if (const CCommand* command = Find(id)) return command->State();
    CmdUI nobody;
    nobody.enabled = false;
    return nobody;
}

bool CCommandRouter::Run(unsigned id, int place) const {
    const CCommand* command = Find(id);
    return command && command->Run(place);
}

CmdUI CCommandRouter::Update(unsigned id, int place) const {
    if (const CCommand* command = Find(id)) return command->State(place);
    CmdUI nobody;
    nobody.enabled = false;
    return nobody;
}

void CCommandRouter::Forget() const {
    for (const auto& forget : m_Forget) forget();
}

void CCommandRouter::RefreshSoon() {
    if (m_RefreshQueued) return;
    m_RefreshQueued = true;
    // With m_Queue as the context, Qt drops the queued call if the router is destroyed first.
    QMetaObject::invokeMethod(
        &m_Queue, [this] { RefreshNow(); }, Qt::QueuedConnection);
}

void CCommandRouter::RefreshNow() {
    // Cleared before the rules run, so a RefreshSoon made during this pass queues another one and
    // is not lost.
    m_RefreshQueued = false;
    ++m_Passes;
    Forget();
    for (const auto& [id, command] : m_Commands) command->Refresh();
}
