#pragma once
// The remote-player pane's queue of the picked renderers, as the library's commands
// that add to it see it (the window hands it over when it makes them).

class IPlayQueuePane {
public:
    virtual void PopulateView() = 0;

protected:
    ~IPlayQueuePane() = default;
};
