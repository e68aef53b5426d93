#pragma once
// Where each command id goes and whether it is enabled, without any widget: the
// frame's own commands have a handler and an update rule; the commands of the
// views in the panes are forwarded to the view registered under a target name,
// and are disabled while no such view exists. A command nobody handles is disabled.

#include <functional>
#include <map>
#include <optional>
#include <string>

struct CmdUI {
    bool enabled = true;
    std::optional<bool> checked;      // set: the entry shows a check mark
    std::optional<std::string> text;  // set: the entry's text changes
    // Set: a state entry (play, pause, mute) shows this state of the selected renderer.
    std::optional<bool> state;
};

class CCommandRouter {
public:
    using Handler = std::function<void()>;
    using UpdateRule = std::function<void(CmdUI&)>;

    // The frame's own command; without an update rule it is always enabled.
    void Handle(unsigned id, Handler handler, UpdateRule update = {});
    // The command goes to the view named `target` (tree, list, devices ...).
    void Forward(unsigned id, const std::string& target);

    struct Target {
        std::function<void(unsigned id)> run;
        std::function<void(unsigned id, CmdUI&)> update;  // empty: every command enabled
    };
    void RegisterTarget(const std::string& name, Target target);
    void UnregisterTarget(const std::string& name);

    // False when the command went nowhere.
    bool Run(unsigned id) const;
    CmdUI Update(unsigned id) const;

private:
    struct Own {
        Handler handler;
        UpdateRule update;
    };
    std::map<unsigned, Own> m_Own;
    std::map<unsigned, std::string> m_Forwarded;
    std::map<std::string, Target> m_Targets;
};
