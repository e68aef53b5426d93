/*
 * Pairs its own copy of an action's description with one value slot per declared argument. Values
 * go in and out by exact name, and a slot counts as filled once hasValue is set, so an empty
 * string can be a given value. The constructor builds the slots in the description's order, and
 * they keep that order.
 */
#include "platform/upnp/Action.h"

#include <utility>

#include "platform/http/HttpResult.h"
#include "platform/runtime/StringPool.h"
#include "platform/upnp/Service.h"

namespace tsm::upnp {

Action::Action(const ActionDesc& desc, Service* service, std::shared_ptr<DeviceData> keepAlive)
    : m_Desc(desc), m_Service(service), m_KeepAlive(std::move(keepAlive)) {
    for (const ArgumentDesc& argument : m_Desc.arguments)
        m_Arguments.push_back({argument.name, argument.out, false, {}});
}

int Action::SetArgumentValue(const std::string& name, std::string value) {
    for (Argument& argument : m_Arguments) {
        if (argument.name == name) {
            argument.value = std::move(value);
            argument.hasValue = true;
            return kResultSuccess;
        }
    }
    return kResultNoSuchItem;
}

void Action::GiveValuesTo(str::StringPool& pool) {
    for (Argument& argument : m_Arguments) {
        pool.Give(std::move(argument.value));
        // A moved-from string has no specified content, so it is emptied explicitly.
        argument.value.clear();
        argument.hasValue = false;
    }
}

int Action::GetArgumentValue(const std::string& name, std::string& value) const {
    for (const Argument& argument : m_Arguments) {
        if (argument.name == name) {
            value = argument.value;
            return kResultSuccess;
        }
    }
    return kResultNoSuchItem;
}

std::string Action::GetArgumentValue(const std::string& name) const {
    std::string value;
    GetArgumentValue(name, value);
    return value;
}

bool Action::VerifyArguments(bool input, std::string* missing) const {
    for (const Argument& argument : m_Arguments) {
        // With input true, `out != input` picks the arguments whose out is false.
        if (argument.out != input && !argument.hasValue) {
            if (missing) *missing = argument.name;
            return false;
        }
    }
    return true;
}

// Index i means the same argument in m_Arguments and m_Desc.arguments, which links a slot to its
// state variable. On a failure, out arguments handled earlier keep their new values.
int Action::SetArgumentsOutFromStateVariable() {
    if (!m_Service) return kResultInvalidState;
    for (std::size_t i = 0; i < m_Arguments.size(); ++i) {
        if (!m_Arguments[i].out) continue;
        std::string value;
        if (!m_Service->GetStateVariableValue(m_Desc.arguments[i].relatedStateVariable, value))
            return kResultNoSuchItem;
        m_Arguments[i].value = value;
        m_Arguments[i].hasValue = true;
    }
    return kResultSuccess;
}

void Action::SetError(int code, std::string description) {
    m_ErrorCode = code;
    m_ErrorDescription = std::move(description);
}

}  // namespace tsm::upnp
