#pragma once
// A state variable of a service: what the SCPD declares and its current value.

#include <string>
#include <vector>

namespace tsm::upnp {

struct StateVariable {
    std::string name;
    std::string dataType;
    bool sendEvents = false;
    std::vector<std::string> allowedValues;
    std::string defaultValue;
    std::string value;
};

}  // namespace tsm::upnp
