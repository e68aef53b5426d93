#pragma once
// An action as a service's SCPD declares it: its name and its arguments in order.

#include <string>
#include <vector>

namespace tsm::upnp {

struct ArgumentDesc {
    std::string name;
    bool out = false;
    std::string relatedStateVariable;
};

struct ActionDesc {
    std::string name;
    std::vector<ArgumentDesc> arguments;

    const ArgumentDesc* FindArgument(const std::string& argumentName) const {
        for (const ArgumentDesc& argument : arguments) {
            if (argument.name == argumentName) return &argument;
        }
        return nullptr;
    }
};

}  // namespace tsm::upnp
