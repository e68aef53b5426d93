#pragma once
// Told of each piece of the program as the application object starts and stops
// it: the device profiles, the library threads, the UPnP engine and the renderer
// listener, by their names. The order is the program's contract with the
// library's threads (a thread starts after those it uses and stops before them),
// so whoever must see it watches through this; the program itself watches nothing.

#include <string>

class IPieceObserver {
public:
    virtual ~IPieceObserver() = default;

    virtual void Starting(const std::string& piece) = 0;
    // Its start failed; it is stopped again next.
    virtual void Failed(const std::string& piece) = 0;
    virtual void Stopping(const std::string& piece) = 0;
};
