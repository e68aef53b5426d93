#pragma once
// The renderers picked in the remote-player pane, as the library's commands that
// queue files for them see it (the window hands it over when it makes them).

#include <list>

class IRendererSelection {
public:
    virtual void GetSelectedDeviceIDs(std::list<long long>& ids) const = 0;

protected:
    ~IRendererSelection() = default;
};
