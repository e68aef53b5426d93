#include "platform/os/ServiceManagerBus.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdlib>

namespace tsm::os {

namespace {

constexpr const char* kManager = "org.freedesktop.systemd1";
constexpr const char* kUnitPaths = "/org/freedesktop/systemd1/unit";
constexpr const char* kUnitInterface = "org.freedesktop.systemd1.Unit";

// One connection per question: the manager may restart between questions, and
// a question a second costs little more than the call itself.
class Connection {
public:
    Connection() {
        m_Error = -::sd_bus_open_system(&m_Bus);
        if (m_Error == 0) ::sd_bus_set_method_call_timeout(m_Bus, ServiceManagerBus::kCallTimeoutUs);
    }
    ~Connection() { ::sd_bus_flush_close_unref(m_Bus); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int Error() const { return m_Error; }

    // The unit's property as text; false with the errno value in `error`.
    bool Property(const char* path, const char* name, std::string& value, int& error) {
        sd_bus_error busError = SD_BUS_ERROR_NULL;
        char* text = nullptr;
        const int result = ::sd_bus_get_property_string(m_Bus, kManager, path, kUnitInterface, name, &busError, &text);
        ::sd_bus_error_free(&busError);
        if (result < 0) {
            error = -result;
            return false;
        }
        value = text ? text : "";
        std::free(text);
        return true;
    }

private:
    sd_bus* m_Bus = nullptr;
    int m_Error = 0;
};

}  // namespace

ServiceManager::Result ServiceManagerBus::Query(const std::string& unit, ServiceInfo& info, int& error) {
    info = ServiceInfo();
    error = 0;
    Connection bus;
    if (bus.Error() != 0) {
        error = bus.Error();
        return ServiceManager::Result::kManagerUnavailable;
    }
    // The manager loads a unit on demand when its object is asked about, as it
    // does for "systemctl show": an installed but inactive unit answers too.
    char* path = nullptr;
    if (::sd_bus_path_encode(kUnitPaths, unit.c_str(), &path) < 0) {
        error = ENOMEM;
        return ServiceManager::Result::kManagerUnavailable;
    }
    std::string loadState;
    const bool answered = bus.Property(path, "LoadState", loadState, error) &&
                          bus.Property(path, "ActiveState", info.activeState, error) &&
                          bus.Property(path, "UnitFileState", info.unitFileState, error);
    std::free(path);
    if (!answered) return ServiceManager::Result::kManagerUnavailable;
    if (loadState == "not-found") {
        error = ENOENT;
        return ServiceManager::Result::kUnitNotFound;
    }
    info.state = ServiceManager::StateFromActiveState(info.activeState);
    info.startType = ServiceManager::StartTypeFromUnitFileState(info.unitFileState);
    return ServiceManager::Result::kOk;
}

}  // namespace tsm::os
