#pragma once
// A UPnP service: its identity and URLs, the actions and state variables of its
// SCPD, and the current values. Used both by device hosts (our services) and by
// the control point (services of devices found on the network).
//
// Values are guarded by the service's own lock: SOAP threads read them while the
// program sets them. Evented variables changed on a hosted service are handed
// to its event publisher, which honours each variable's moderation rate.

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/upnp/ActionDesc.h"
#include "platform/upnp/StateVariable.h"

namespace tsm::upnp {

class DeviceData;

class Service {
public:
    Service(DeviceData* device, std::string type, std::string id, std::string name);
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    DeviceData* GetDevice() const { return m_Device; }
    const std::string& GetServiceType() const { return m_Type; }
    const std::string& GetServiceID() const { return m_Id; }
    const std::string& GetServiceName() const { return m_Name; }

    // Copies under a lock: a device found again under another address has its
    // URLs moved there while other threads send to them.
    std::string GetSCPDURL() const { return Url(m_SCPDURL); }
    std::string GetControlURL() const { return Url(m_ControlURL); }
    std::string GetEventSubURL() const { return Url(m_EventSubURL); }
    void SetSCPDURL(std::string url) { SetUrl(m_SCPDURL, std::move(url)); }
    void SetControlURL(std::string url) { SetUrl(m_ControlURL, std::move(url)); }
    void SetEventSubURL(std::string url) { SetUrl(m_EventSubURL, std::move(url)); }

    // Reads the SCPD's actions and state variables (initial values are the
    // defaults). The text is kept and served as the SCPD document.
    int SetSCPDXML(const std::string& text);
    const std::string& GetSCPDXML() const { return m_SCPD; }

    const std::vector<ActionDesc>& GetActionDescs() const { return m_Actions; }
    const ActionDesc* FindActionDesc(const std::string& name) const;

    bool HasStateVariable(const std::string& name) const;
    // kResultNoSuchItem for a variable the SCPD does not declare, unless allowNew
    // (the control point keeps whatever a device events).
    int SetStateVariable(const std::string& name, const std::string& value, bool allowNew = false);
    bool GetStateVariableValue(const std::string& name, std::string& value) const;
    // Minimum time between two events carrying the variable.
    int SetStateVariableRate(const std::string& name, int milliseconds);
    // How a new value joins one that is still waiting for its moderated event
    // (pending, next) -> the value to send; without it the new value replaces it.
    using Merge = std::function<std::string(const std::string& pending, const std::string& next)>;
    int SetStateVariableMerge(const std::string& name, Merge merge);
    // Name and value of every evented variable, in SCPD order.
    std::vector<StateVariable> GetEventedVariables() const;
    std::vector<StateVariable> GetStateVariables() const;

    // For the event publisher: the changed evented variables whose moderation
    // allows an event now (marked sent), and when the next one becomes due.
    using Clock = std::chrono::steady_clock;
    std::vector<StateVariable> TakeDueChanges(Clock::time_point now, Clock::time_point& nextDue);
    // Called (outside the lock) when an evented variable changed.
    void SetChangeObserver(std::function<void()> observer);

private:
    struct Variable {
        StateVariable state;
        int rateMs = 0;
        Merge merge;
        bool changed = false;
        Clock::time_point lastEvent{};
    };
    Variable* Find(const std::string& name);
    const Variable* Find(const std::string& name) const;
    std::string Url(const std::string& url) const {
        std::lock_guard<std::mutex> lock(m_UrlLock);
        return url;
    }
    void SetUrl(std::string& url, std::string value) {
        std::lock_guard<std::mutex> lock(m_UrlLock);
        url = std::move(value);
    }

    DeviceData* m_Device;
    std::string m_Type;
    std::string m_Id;
    std::string m_Name;
    std::string m_SCPDURL;
    std::string m_ControlURL;
    std::string m_EventSubURL;
    mutable std::mutex m_UrlLock;
    std::string m_SCPD;
    std::vector<ActionDesc> m_Actions;

    mutable std::mutex m_Lock;
    std::vector<Variable> m_Variables;
    std::function<void()> m_Observer;
};

}  // namespace tsm::upnp
