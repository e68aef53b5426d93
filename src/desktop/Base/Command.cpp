#include "desktop/Base/Command.h"

#include <QAction>
#include <QKeySequence>

#include "desktop/Base/CommandIds.h"
#include "desktop/Base/MenuResources.h"
#include "desktop/Base/MsgText.h"
#include "desktop/Base/StringTable.h"

CCommand::CCommand(unsigned id, unsigned textId, Handler handler, Rule rule, QObject* owner)
    : m_Id(id), m_Handler(std::move(handler)), m_Rule(std::move(rule)), m_Action(MakeEntry(textId, owner)) {
    for (const Accelerator& accelerator : MenuResources::Accelerators())
        if (accelerator.commandId == id) m_Action->setShortcut(QKeySequence(accelerator.key));
}

QAction* CCommand::MakeEntry(unsigned textId, QObject* parent) {
    auto* action = new QAction(tsm::desktop::Text(textId), parent);
    action->setProperty("textId", textId);
    // The text it was made with: a state entry changes "textId" as its state does.
    action->setProperty("entryTextId", textId);
    action->setObjectName(QString("command%1").arg(m_Id));
    action->setData(m_Id);
    action->setProperty("command", m_Id);
    if (const auto prompt = CStringTable::Instance().Find(m_Id)) {
        const QString text = QString::fromStdString(*prompt);
        action->setStatusTip(text.section('\n', 0, 0));
        if (text.contains('\n')) action->setToolTip(text.section('\n', 1, 1));
    }
    QObject::connect(action, &QAction::triggered, action, [this] { Run(); });
    m_Entries.emplace_back(action);
    return action;
}

QAction* CCommand::EntryWithText(unsigned textId, QObject* parent) {
    QAction* entry = MakeEntry(textId, parent);
    entry->setIcon(m_Action->icon());
    return entry;
}

bool CCommand::Run() const {
    if (!m_Handler) return false;
    m_Handler();
    return true;
}

CmdUI CCommand::State() const {
    CmdUI ui;
    if (m_Rule) m_Rule(ui);
    return ui;
}

void CCommand::Refresh() {
    const CmdUI ui = State();
    for (const QPointer<QAction>& entry : m_Entries) {
        if (!entry) continue;
        entry->setEnabled(ui.enabled);
        if (ui.checked) {
            entry->setCheckable(true);
            entry->setChecked(*ui.checked);
        }
        if (ui.text) entry->setText(QString::fromStdString(*ui.text));
        if (ui.state && m_StateView) m_StateView(entry, *ui.state);
    }
}

bool CCommand::Binds(const QAction* entry) const {
    for (const QPointer<QAction>& bound : m_Entries)
        if (bound && bound == entry) return true;
    return false;
}

unsigned CCommand::IdOf(const QAction* action) { return action ? action->property("command").toUInt() : 0; }

namespace {
unsigned FirstTextOf(unsigned id, const std::vector<MenuEntry>& entries) {
    for (const MenuEntry& entry : entries) {
        if (entry.kind != MenuEntry::Kind::Popup && entry.kind != MenuEntry::Kind::Separator && entry.commandId == id)
            return entry.textId;
        if (const unsigned text = FirstTextOf(id, entry.children)) return text;
    }
    return 0;
}
}  // namespace

unsigned CCommand::MenuTextOf(unsigned id) {
    // A ranking, a rating level and a renderer's place take the text of the list that shows them.
    if (id > CommandId::kNoRating && id <= CommandId::kLastRating) id = CommandId::kRatingList;
    if (id >= CommandId::kFirstRenderer && id <= CommandId::kLastRenderer) id = CommandId::kRendererList;
    for (const auto* menu : {&MenuResources::MainMenu(), &MenuResources::TrayMenu(), &MenuResources::AddMenu(),
                             &MenuResources::PlayToMenu(), &MenuResources::ListMenu()})
        if (const unsigned text = FirstTextOf(id, *menu)) return text;
    for (const ToolBarEntry& entry : MenuResources::MainToolBar())
        if (entry.commandId == id) return entry.captionId;
    return 0;
}
