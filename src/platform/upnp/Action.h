#pragma once
// One invocation of an action: the argument values in SCPD order and, when it
// failed, a UPnP error code and description. A device host fills the out
// arguments in OnAction; the control point fills the in arguments and receives
// the out arguments.

#include <memory>
#include <string>
#include <vector>

#include "platform/upnp/ActionDesc.h"

namespace tsm::str {
class StringPool;
}

namespace tsm::upnp {

class DeviceData;
class Service;

class Action {
public:
    struct Argument {
        std::string name;
        bool out = false;
        bool hasValue = false;
        std::string value;
    };

    // keepAlive holds the device a control point found while the action is in flight.
    Action(const ActionDesc& desc, Service* service, std::shared_ptr<DeviceData> keepAlive = nullptr);

    const std::string& GetName() const { return m_Desc.name; }
    const ActionDesc& GetActionDesc() const { return m_Desc; }
    Service* GetService() const { return m_Service; }

    // kResultNoSuchItem when the SCPD has no argument of that name.
    int SetArgumentValue(const std::string& name, std::string value);
    int GetArgumentValue(const std::string& name, std::string& value) const;
    // The value, or "" when it was never given.
    std::string GetArgumentValue(const std::string& name) const;
    const std::vector<Argument>& GetArguments() const { return m_Arguments; }
    // Hands every value's buffer to the pool; for an action whose answer is written.
    void GiveValuesTo(str::StringPool& pool);

    // Every in (or out) argument has a value; false names the first missing one.
    bool VerifyArguments(bool input, std::string* missing = nullptr) const;
    // Each out argument takes the value of its related state variable.
    int SetArgumentsOutFromStateVariable();

    void SetError(int code, std::string description);
    int GetErrorCode() const { return m_ErrorCode; }
    const std::string& GetErrorDescription() const { return m_ErrorDescription; }

private:
    ActionDesc m_Desc;
    Service* m_Service;
    std::shared_ptr<DeviceData> m_KeepAlive;
    std::vector<Argument> m_Arguments;
    int m_ErrorCode = 0;
    std::string m_ErrorDescription;
};

}  // namespace tsm::upnp
