/*
 * Makes the QActions that show one command, runs its handler when one is triggered and carries its
 * rule over to them. MakeEntry and EntryAt tag each action with the command's id, connect it to
 * Run and hand it to Bind, which stores it in m_Entries. Refresh later walks that list, asks State
 * what the rule says and writes the answer into the entries. List commands take the same path with
 * a place number, kept on the action as a property.
 */
#include "desktop/Base/Command.h"

#include <QAction>
#include <QKeySequence>

#include "desktop/Base/CommandIcons.h"
#include "desktop/Base/CommandIds.h"
#include "desktop/Base/MenuResources.h"
#include "desktop/Base/MsgText.h"
#include "desktop/Base/StringTable.h"

CCommand::CCommand(unsigned id, unsigned textId, Handler handler, Rule rule, QObject* owner)
    : m_Id(id), m_Handler(std::move(handler)), m_Rule(std::move(rule)), m_Action(MakeEntry(textId, owner)) {
    // Its picture and key go with the command: each entry of it shows them alike.
    m_Action->setIcon(CCommandIcons::Own(id));
    // When several accelerators name the same command, the last one stays, as setShortcut replaces
    // the earlier key.
    for (const Accelerator& accelerator : MenuResources::Accelerators())
        if (accelerator.commandId == id) m_Action->setShortcut(QKeySequence(accelerator.key));
}

// The empty Handler passed on makes the plain Run() return false, so triggering a list command's
// main entry does nothing. The place functions can be set after the entry is made, as MakeEntry
// calls neither.
CCommand::CCommand(unsigned id, unsigned textId, PlaceHandler handler, PlaceRule rule, QObject* owner)
    : CCommand(id, textId, Handler(), Rule(), owner) {
    m_PlaceHandler = std::move(handler);
    m_PlaceRule = std::move(rule);
}

QAction* CCommand::MakeEntry(unsigned textId, QObject* parent) {
    auto* action = new QAction(tsm::desktop::Text(textId), parent);
    action->setProperty("textId", textId);
    // The text it was made with: a state entry changes "textId" as its state does.
    action->setProperty("entryTextId", textId);
    action->setObjectName(QString("command%1").arg(m_Id));
    action->setData(m_Id);
    action->setProperty("command", m_Id);
    // The prompt holds the status tip, a line break, then the tool tip: "Deletes the item\nDelete"
    // gives status "Deletes the item" and tool tip "Delete". Without a line break the tool tip is
    // left to Qt, which derives it from the text.
    if (const auto prompt = CStringTable::Instance().Find(m_Id)) {
        const QString text = QString::fromStdString(*prompt);
        action->setStatusTip(text.section('\n', 0, 0));
        if (text.contains('\n')) action->setToolTip(text.section('\n', 1, 1));
    }
    QObject::connect(action, &QAction::triggered, action, [this] { Run(); });
    Bind(action);
    return action;
}

void CCommand::Bind(QAction* entry) {
    // A menu made as it opens (a context menu, the renderers' list) takes its entries with it when it goes.
    std::erase_if(m_Entries, [](const QPointer<QAction>& bound) { return bound.isNull(); });
    // A QPointer turns null when its action is deleted, so a closed menu leaves no dangling entry
    // here.
    m_Entries.emplace_back(entry);
}

// The picture is copied but not the shortcut: Qt treats one key on two actions of the same context
// as ambiguous and triggers neither.
QAction* CCommand::EntryWithText(unsigned textId, QObject* parent) {
    QAction* entry = MakeEntry(textId, parent);
    entry->setIcon(m_Action->icon());
    return entry;
}

QAction* CCommand::EntryAt(int place, const QString& text, QObject* parent) {
    // No text id: a language switch leaves the name as it is.
    auto* action = new QAction(text, parent);
    action->setProperty("command", m_Id);
    // Refresh tells a list entry by this property being set at all, so place 0 counts as a place.
    action->setProperty("place", place);
    QObject::connect(action, &QAction::triggered, action, [this, place] { Run(place); });
    Bind(action);
    return action;
}

bool CCommand::Run(int place) const {
    if (!m_PlaceHandler) return false;
    m_PlaceHandler(place);
    return true;
}

CmdUI CCommand::State(int place) const {
    CmdUI ui;
    if (m_PlaceRule)
        m_PlaceRule(place, ui);
    else
        ui.enabled = false;
    return ui;
}

bool CCommand::Run() const {
    if (!m_Handler) return false;
    m_Handler();
    return true;
}

// Without a rule the defaults of CmdUI stand.
CmdUI CCommand::State() const {
    CmdUI ui;
    if (m_Rule) m_Rule(ui);
    // A list command's own entry has no place to act on.
    if (m_PlaceHandler) ui.enabled = false;
    return ui;
}

void CCommand::Refresh() {
    // Worked out once, so the plain rule runs once per pass however many entries share its answer;
    // a place rule runs for each list entry.
    const CmdUI plain = State();
    for (const QPointer<QAction>& entry : m_Entries) {
        if (!entry) continue;
        const QVariant place = entry->property("place");
        const CmdUI ui = place.isValid() ? State(place.toInt()) : plain;
        entry->setEnabled(ui.enabled);
        if (ui.checked) {
            // Must come before setChecked, which has no effect on an action that is not checkable.
            // An entry stays checkable afterwards, even if the rule gives no check state later.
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
// Searches depth first in menu order. A popup's own id is passed over, but its children are
// searched; 0 means nothing was found and lets the caller go on.
unsigned FirstTextOf(unsigned id, const std::vector<MenuEntry>& entries) {
    for (const MenuEntry& entry : entries) {
        if (entry.kind != MenuEntry::Kind::Popup && entry.kind != MenuEntry::Kind::Separator && entry.commandId == id)
            return entry.textId;
        if (const unsigned text = FirstTextOf(id, entry.children)) return text;
    }
    return 0;
}
}  // namespace

// Rating level 3 is 32923 and is looked up as 32919, while "No Rating" itself, 32920, keeps its
// own text because the lower bound is exclusive.
unsigned CCommand::MenuTextOf(unsigned id) {
    // A ranking and a rating level take the text of the list that shows them.
    if (id > CommandId::kNoRating && id <= CommandId::kLastRating) id = CommandId::kRatingList;
    for (const auto* menu : {&MenuResources::MainMenu(), &MenuResources::TrayMenu(), &MenuResources::AddMenu(),
                             &MenuResources::PlayToMenu(), &MenuResources::ListMenu()})
        if (const unsigned text = FirstTextOf(id, *menu)) return text;
    for (const ToolBarEntry& entry : MenuResources::MainToolBar())
        if (entry.commandId == id) return entry.captionId;
    return 0;
}
