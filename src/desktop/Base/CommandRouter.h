#pragma once
// Every command of the program, found by its id: one object per command (what it
// does, when it can be done, the entries that show it), added once by the folder of
// its feature. A command nobody added is disabled and runs nothing. When a state a
// rule follows changes, RefreshSoon applies every rule once the event at hand has
// been handled (several changes in one event: one pass); a menu pulls its entries'
// rules as it opens.

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "desktop/Base/CmdUI.h"
#include "desktop/Base/Command.h"

class CCommandRouter {
public:
    using Handler = CCommand::Handler;
    using UpdateRule = CCommand::Rule;

    // The commands' main entries are children of `owner` (the window).
    explicit CCommandRouter(QObject* owner = nullptr);
    ~CCommandRouter();

    // Adds the command `id`, its main entry texted with `textId`; a second command
    // with one id is a fault of the program (std::logic_error). Once its handler has
    // run, every rule is applied again (RefreshSoon): what a command changes shows.
    CCommand& Add(unsigned id, unsigned textId, Handler handler, UpdateRule rule = {});
    // Adds the list command `id` (a renderer's place in Play To Device): its entries
    // each carry their place, which its handler and rule take.
    CCommand& Add(unsigned id, unsigned textId, CCommand::PlaceHandler handler, CCommand::PlaceRule rule);

    // Adds commands whose handler and rule are members of one object, each by its name:
    //   CCommandRouter::Of<CLibraryCommands> commands(router, *this);
    //   commands.Add(CommandId::kDelete, &CLibraryCommands::Delete, &CLibraryCommands::CanDelete);
    // The entry's text is the one the menu data give the command. A handler runs only
    // while its rule lets it: a key or a script can come between two passes.
    template <class Owner>
    class Of {
    public:
        using Enabled = bool (Owner::*)() const;
        using State = void (Owner::*)(CmdUI&) const;
        Of(CCommandRouter& router, Owner& owner) : m_Router(router), m_Owner(owner) {}

        CCommand& Add(unsigned id, void (Owner::*handler)(), Enabled rule = nullptr) const {
            Owner* owner = &m_Owner;
            return m_Router.Add(
                id, CCommand::MenuTextOf(id), Guarded([owner, handler] { (owner->*handler)(); }, id),
                rule ? UpdateRule([owner, rule](CmdUI& ui) { ui.enabled = (owner->*rule)(); }) : UpdateRule());
        }
        CCommand& Add(unsigned id, void (Owner::*handler)(), State rule) const {
            return Add(id, CCommand::MenuTextOf(id), handler, rule);
        }
        // A command no menu names, its entry texted with `textId` (the caption a state entry shows it with).
        CCommand& Add(unsigned id, unsigned textId, void (Owner::*handler)(), State rule) const {
            Owner* owner = &m_Owner;
            return m_Router.Add(id, textId, Guarded([owner, handler] { (owner->*handler)(); }, id),
                                [owner, rule](CmdUI& ui) { (owner->*rule)(ui); });
        }
        // A list command: each of its entries carries a place in the list (a renderer's),
        // which the handler and the rule take.
        CCommand& Add(unsigned id, void (Owner::*handler)(int), void (Owner::*rule)(int, CmdUI&) const) const {
            Owner* owner = &m_Owner;
            CCommandRouter* router = &m_Router;
            return m_Router.Add(
                id, CCommand::MenuTextOf(id),
                [owner, handler, router, id](int place) {
                    if (router->Update(id, place).enabled) (owner->*handler)(place);
                },
                [owner, rule](int place, CmdUI& ui) { (owner->*rule)(place, ui); });
        }
        // One command of a row of ids (a ranking, a rating level): the handler and the
        // rule take its place in the row.
        CCommand& Add(unsigned id, void (Owner::*handler)(int), void (Owner::*rule)(int, CmdUI&) const,
                      int place) const {
            Owner* owner = &m_Owner;
            return m_Router.Add(id, CCommand::MenuTextOf(id),
                                Guarded([owner, handler, place] { (owner->*handler)(place); }, id),
                                [owner, rule, place](CmdUI& ui) { (owner->*rule)(place, ui); });
        }

    private:
        Handler Guarded(Handler handler, unsigned id) const {
            CCommandRouter* router = &m_Router;
            return [router, handler = std::move(handler), id] {
                if (router->Update(id).enabled) handler();
            };
        }

        CCommandRouter& m_Router;
        Owner& m_Owner;
    };
    CCommand* Find(unsigned id) const;
    // Every command's id, in order.
    std::vector<unsigned> Ids() const;

    // False when the command went nowhere.
    bool Run(unsigned id) const;
    CmdUI Update(unsigned id) const;
    // A list command's, for the entry at `place`.
    bool Run(unsigned id, int place) const;
    CmdUI Update(unsigned id, int place) const;

    void RefreshSoon();
    // RefreshSoon whenever `sender` emits `signal`, for as long as both live: a view
    // that outlives the router (a window's children go after its members) reaches no
    // router that is gone.
    template <class Sender, class Signal>
    void RefreshSoonOn(const Sender* sender, Signal signal) {
        QObject::connect(sender, signal, &m_Queue, [this] { RefreshSoon(); });
    }
    // Runs `forget` whenever what the rules share (the list's selection) may have
    // changed behind their back: after each command and at the start of every pass,
    // before any rule. A pass, or a menu opening between passes, reads it once.
    void ForgetOnChange(std::function<void()> forget) { m_Forget.push_back(std::move(forget)); }
    void RefreshNow();
    // How many refresh passes ran (a test sees that changes were gathered into one).
    int RefreshPasses() const { return m_Passes; }

private:
    void Forget() const;
    // A second command with one id is a fault of the program (std::logic_error).
    void CheckNew(unsigned id) const;
    CCommand& Keep(std::unique_ptr<CCommand> command);
    // After a handler: every rule again, unless the handler ended the window.
    void Ran(const QPointer<QObject>& alive);

    QObject* m_Owner;
    QObject m_Queue;
    bool m_RefreshQueued = false;
    int m_Passes = 0;
    std::map<unsigned, std::unique_ptr<CCommand>> m_Commands;
    std::vector<std::function<void()>> m_Forget;
};
