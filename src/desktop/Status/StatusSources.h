#pragma once
// Where the status pane reads what is not in the databases: the service's state,
// the program's logging switch and whether log output is active, the device
// profiles, the file queue whose folder walks the pane can stop, and the clock.
// The program's sources come from the application; tests give their own.

#include <functional>

#include "platform/runtime/OleDateTime.h"

class CDevices;
class CThreadProcessFiles;

struct StatusSources {
    std::function<int()> serviceStatus;
    std::function<bool()> loggingFlag;
    std::function<bool()> loggingActive;
    std::function<CDevices*()> devices;
    std::function<CThreadProcessFiles*()> fileQueue;
    std::function<tsm::OleDateTime()> now;

    static StatusSources FromApplication();
};
