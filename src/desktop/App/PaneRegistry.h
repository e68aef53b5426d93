#pragma once
// Where the panes other views reach are while they exist. The views reach each
// other only through the application's registry, never by including another pane:
// each pane registers its window when made, and the registry forgets it with the
// window, so a late call finds nothing. Used on the interface thread only.

#include <list>

class QWidget;

// The renderers picked in the remote-player pane.
class IRendererSelection {
public:
    virtual void GetSelectedDeviceIDs(std::list<long long>& ids) const = 0;

protected:
    ~IRendererSelection() = default;
};

// The remote-player pane's queue of the picked renderers.
class IPlayQueuePane {
public:
    virtual void PopulateView() = 0;

protected:
    ~IPlayQueuePane() = default;
};

class CPaneRegistry {
public:
    enum class Pane { PlayerDevices, PlayerQueue, Count };

    static void Register(Pane pane, QWidget* view);
    static QWidget* Find(Pane pane);
    // The registered window as one of its interfaces or classes; null when none is.
    template <class T>
    static T* Find(Pane pane) {
        return dynamic_cast<T*>(Find(pane));
    }
};
