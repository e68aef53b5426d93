#pragma once
// What Enable Logging offers: the link that stops or starts the server so that
// the server takes the new setting, by the service's state. Only a stopped or a
// running service can be acted on; in a pending state the link does nothing.
#include <string>

class CLoggingToggle {
public:
    enum class ServerAction { kNone, kStart, kStop };
    // "Stop the server to enable logging\n..." and its three other forms.
    static std::string LinkText(int serviceState, bool enable);
    static ServerAction ActionFor(int serviceState);
};
