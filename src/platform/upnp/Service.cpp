/*
 * Loads a service description into action and variable tables, keeps the current values and
 * decides when a changed one is due for an event. SetStateVariable stores a value, flags an
 * evented change and calls the observer; TakeDueChanges later collects the flagged variables and
 * clears their flags. The variable table and the observer are guarded by m_Lock. Loading a
 * description replaces the variable table, and with it the rates, merge functions and pending
 * changes, so rates and merges have to be set after SetSCPDXML.
 */
#include "platform/upnp/Service.h"

#include "platform/http/HttpResult.h"
#include "platform/runtime/StringUtil.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlUtil.h"

namespace tsm::upnp {

namespace {

constexpr std::size_t kMaxScpdBytes = 256 * 1024;
// The count limits cut a table short and the rest of the description still loads, whereas a text
// over the byte limit is passed to the parser as too long and fails the call.
constexpr std::size_t kMaxActions = 256;
constexpr std::size_t kMaxActionArguments = 64;
constexpr std::size_t kMaxVariables = 512;
constexpr unsigned kMatch = xml::kMatchIgnorePrefix | xml::kMatchIgnoreCase;

std::string Text(pugi::xml_node parent, const char* name) { return xml::GetChildTextTrimmed(parent, name, kMatch); }

}  // namespace

Service::Service(DeviceData* device, std::string type, std::string id, std::string name)
    : m_Device(device), m_Type(std::move(type)), m_Id(std::move(id)), m_Name(std::move(name)) {}

// Builds both tables in locals and installs them at the end, so a description refused halfway, for
// example for an unnamed argument, leaves the service unchanged.
int Service::SetSCPDXML(const std::string& text) {
    xml::XmlDocument document;
    if (!document.Parse(text, kMaxScpdBytes)) return kResultInvalidParameters;
    pugi::xml_node scpd = document.Root();
    if (!xml::NameEquals(scpd.name(), "scpd", kMatch)) return kResultInvalidParameters;

    std::vector<ActionDesc> actions;
    for (pugi::xml_node action : xml::FindChildren(xml::FindChild(scpd, "actionList", kMatch), "action", kMatch)) {
        if (actions.size() >= kMaxActions) break;
        ActionDesc desc;
        desc.name = Text(action, "name");
        if (desc.name.empty()) return kResultInvalidParameters;
        for (pugi::xml_node argument :
             xml::FindChildren(xml::FindChild(action, "argumentList", kMatch), "argument", kMatch)) {
            if (desc.arguments.size() >= kMaxActionArguments) break;
            ArgumentDesc arg;
            arg.name = Text(argument, "name");
            std::string direction = Text(argument, "direction");
            // Anything other than "out", a missing direction included, makes an input argument.
            arg.out = str::EqualsNoCase(direction, "out");
            arg.relatedStateVariable = Text(argument, "relatedStateVariable");
            if (arg.name.empty()) return kResultInvalidParameters;
            desc.arguments.push_back(std::move(arg));
        }
        actions.push_back(std::move(desc));
    }

    std::vector<Variable> variables;
    for (pugi::xml_node node :
         xml::FindChildren(xml::FindChild(scpd, "serviceStateTable", kMatch), "stateVariable", kMatch)) {
        if (variables.size() >= kMaxVariables) break;
        Variable variable;
        variable.state.name = Text(node, "name");
        if (variable.state.name.empty()) return kResultInvalidParameters;
        variable.state.dataType = Text(node, "dataType");
        std::string sendEvents = xml::FindAttribute(node, "sendEvents", kMatch).value();
        variable.state.sendEvents = str::EqualsNoCase(str::Trim(sendEvents), "yes");
        variable.state.defaultValue = xml::GetChildText(node, "defaultValue", kMatch);
        variable.state.value = variable.state.defaultValue;
        for (pugi::xml_node allowed :
             xml::FindChildren(xml::FindChild(node, "allowedValueList", kMatch), "allowedValue", kMatch)) {
            variable.state.allowedValues.push_back(xml::GetText(allowed));
        }
        variables.push_back(std::move(variable));
    }

    // Taken only for the swap, so readers of values don't wait while the XML is parsed.
    std::lock_guard<std::mutex> lock(m_Lock);
    m_SCPD = text;
    m_Actions = std::move(actions);
    m_Variables = std::move(variables);
    return kResultSuccess;
}

// The result points into m_Actions and goes stale when SetSCPDXML installs another table. Names
// are compared with letter case.
const ActionDesc* Service::FindActionDesc(const std::string& name) const {
    for (const ActionDesc& action : m_Actions) {
        if (action.name == name) return &action;
    }
    return nullptr;
}

// The caller must hold m_Lock and keep holding it while it uses the result. Adding a variable may
// move the table, so a pointer from before that must not be used after it.
Service::Variable* Service::Find(const std::string& name) {
    for (Variable& variable : m_Variables) {
        if (variable.state.name == name) return &variable;
    }
    return nullptr;
}

const Service::Variable* Service::Find(const std::string& name) const { return const_cast<Service*>(this)->Find(name); }

bool Service::HasStateVariable(const std::string& name) const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return Find(name) != nullptr;
}

// Stores the value under the lock and notifies after releasing it. An unknown name is added only
// with allowNew and while the table is below its limit.
int Service::SetStateVariable(const std::string& name, const std::string& value, bool allowNew) {
    std::function<void()> observer;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        Variable* variable = Find(name);
        if (!variable) {
            if (!allowNew || m_Variables.size() >= kMaxVariables) return kResultNoSuchItem;
            Variable added;
            added.state.name = name;
            m_Variables.push_back(std::move(added));
            variable = &m_Variables.back();
        }
        // The merge function runs only while an earlier change still waits for its event; after
        // TakeDueChanges has cleared the flag, the next value simply replaces the old one. It is
        // called with m_Lock held, so it must not call back into this service's locking methods.
        const std::string next =
            variable->changed && variable->merge ? variable->merge(variable->state.value, value) : value;
        // Setting the value already held causes no event, and a change that is still pending stays
        // pending.
        if (variable->state.value == next) return kResultSuccess;
        variable->state.value = next;
        if (variable->state.sendEvents) {
            variable->changed = true;
            // Copied so that it can be called after the lock is released, even if
            // SetChangeObserver replaces it meanwhile.
            observer = m_Observer;
        }
    }
    // m_Lock is not recursive, so an observer that reads this service would deadlock if it were
    // called inside the block above.
    if (observer) observer();
    return kResultSuccess;
}

bool Service::GetStateVariableValue(const std::string& name, std::string& value) const {
    std::lock_guard<std::mutex> lock(m_Lock);
    const Variable* variable = Find(name);
    if (!variable) return false;
    value = variable->state.value;
    return true;
}

int Service::SetStateVariableRate(const std::string& name, int milliseconds) {
    std::lock_guard<std::mutex> lock(m_Lock);
    Variable* variable = Find(name);
    if (!variable) return kResultNoSuchItem;
    // Zero or less turns moderation off. The rate is read when changes are collected, so it also
    // applies to a change already waiting.
    variable->rateMs = milliseconds;
    return kResultSuccess;
}

int Service::SetStateVariableMerge(const std::string& name, Merge merge) {
    std::lock_guard<std::mutex> lock(m_Lock);
    Variable* variable = Find(name);
    if (!variable) return kResultNoSuchItem;
    variable->merge = std::move(merge);
    return kResultSuccess;
}

std::vector<StateVariable> Service::GetEventedVariables() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    std::vector<StateVariable> evented;
    for (const Variable& variable : m_Variables) {
        if (variable.state.sendEvents) evented.push_back(variable.state);
    }
    return evented;
}

std::vector<StateVariable> Service::GetStateVariables() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    std::vector<StateVariable> all;
    for (const Variable& variable : m_Variables) all.push_back(variable.state);
    return all;
}

// Collects and marks in one locked pass, so a value set afterwards raises the flag again and is
// not lost. nextDue is only ever lowered, so the caller must start it at the latest time it would
// wait until, and can pass the same variable through several services to get the earliest time.
std::vector<StateVariable> Service::TakeDueChanges(Clock::time_point now, Clock::time_point& nextDue) {
    std::lock_guard<std::mutex> lock(m_Lock);
    std::vector<StateVariable> due;
    for (Variable& variable : m_Variables) {
        if (!variable.changed) continue;
        // With a rate of 200 ms and a last event at 1000 ms, a call at 1150 ms leaves the variable
        // flagged and lowers nextDue to 1200 ms; a call at 1200 ms takes it.
        Clock::time_point allowed = variable.lastEvent + std::chrono::milliseconds(variable.rateMs);
        if (variable.rateMs <= 0 || allowed <= now) {
            due.push_back(variable.state);
            variable.changed = false;
            variable.lastEvent = now;
        } else if (allowed < nextDue) {
            nextDue = allowed;
        }
    }
    return due;
}

void Service::SetChangeObserver(std::function<void()> observer) {
    std::lock_guard<std::mutex> lock(m_Lock);
    // A SetStateVariable that has already copied the previous observer may still call it after
    // this returns, so what that observer uses has to outlive such calls.
    m_Observer = std::move(observer);
}

}  // namespace tsm::upnp
