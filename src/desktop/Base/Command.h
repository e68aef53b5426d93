#pragma once
// One command of the menus, toolbars and keys, found by its id: what it does, when
// it can be done, and the entries that show it. Its main entry is made with it (text
// from the string table, the prompt as status and tool tip, its picture from
// CCommandIcons and its key from the menu data); a menu that names the command with a
// text of its own binds an entry of its own, with the same picture. Refresh applies
// the rule to every bound entry.

#include <QPointer>
#include <functional>
#include <vector>

#include "desktop/Base/CmdUI.h"

class QAction;
class QObject;
class QString;

class CCommand {
public:
    using Handler = std::function<void()>;
    using Rule = std::function<void(CmdUI&)>;
    // A command of a list (a renderer's place in Play To Device): each entry carries
    // its place, and the handler and the rule take it.
    using PlaceHandler = std::function<void(int place)>;
    using PlaceRule = std::function<void(int place, CmdUI&)>;
    // How a state entry (play, pause, mute) shows the state the rule gives.
    using StateView = std::function<void(QAction*, bool state)>;

    // The main entry is a child of `owner` (the window), texted with `textId`.
    CCommand(unsigned id, unsigned textId, Handler handler, Rule rule, QObject* owner);
    CCommand(unsigned id, unsigned textId, PlaceHandler handler, PlaceRule rule, QObject* owner);
    CCommand(const CCommand&) = delete;
    CCommand& operator=(const CCommand&) = delete;

    unsigned Id() const { return m_Id; }
    QAction* Action() const { return m_Action; }
    // Makes an entry of its own for a menu that names the command with `textId`.
    QAction* EntryWithText(unsigned textId, QObject* parent);
    // An entry of a list command for `place`, texted as given (a renderer's name).
    QAction* EntryAt(int place, const QString& text, QObject* parent);
    // Runs the handler; false without one (a drop-down button only opens its menu).
    bool Run() const;
    CmdUI State() const;
    // A list command's, for one place of the list; false and disabled for a command of no list.
    bool Run(int place) const;
    CmdUI State(int place) const;
    void SetStateView(StateView view) { m_StateView = std::move(view); }
    // Applies the rule to every entry still bound.
    void Refresh();
    // Whether `entry` is one of this command's entries.
    bool Binds(const QAction* entry) const;
    // The command an entry belongs to (0: none), whatever command a state entry shows
    // at the moment: a menu refreshes the commands of its entries as it opens.
    static unsigned IdOf(const QAction* action);
    // The text the menu data first give `id` (menu bar, tray, drop-downs, list menu,
    // then the toolbar's caption); 0 for a command without any entry.
    static unsigned MenuTextOf(unsigned id);

private:
    QAction* MakeEntry(unsigned textId, QObject* parent);
    void Bind(QAction* entry);

    const unsigned m_Id;
    Handler m_Handler;
    Rule m_Rule;
    PlaceHandler m_PlaceHandler;
    PlaceRule m_PlaceRule;
    StateView m_StateView;
    // Before the main entry: making it binds it here.
    std::vector<QPointer<QAction>> m_Entries;
    QAction* m_Action;
};
