#pragma once
// The Access Control page of a device: its rating level, a second level for a
// daily window and a daily window in which it is blocked. Windows that were never
// set open at the current time; a window's end never equals its start.
#include "platform/runtime/OleDateTime.h"

class CDBDevice;

class CDeviceAccessPresenter {
public:
    static constexpr int kLevels = 8;  // rating levels 0 to 7, one list entry each
    struct Window {
        bool ticked = false;
        tsm::OleDateTime start;
        tsm::OleDateTime end;
    };
    enum Bound { kStart, kEnd };

    CDeviceAccessPresenter(CDBDevice* device, const tsm::OleDateTime& now);

    bool RatingTicked() const { return m_RatingTicked; }
    int Rating() const { return m_Rating; }
    const Window& AltWindow() const { return m_Alt; }
    int AltRating() const { return m_AltRating; }
    const Window& BlockWindow() const { return m_Block; }
    // Lists and pickers are enabled while their box is ticked.

    void OnRatingClicked(bool ticked) { m_RatingTicked = ticked; }
    void OnRatingSelected(int level) { m_Rating = level; }
    void OnAltClicked(bool ticked) { m_Alt.ticked = ticked; }
    void OnAltRatingSelected(int level) { m_AltRating = level; }
    void OnBlockClicked(bool ticked) { m_Block.ticked = ticked; }
    // A picker shows hours and minutes: a change keeps the bound's date.
    void OnAltTimeChanged(Bound bound, int hour, int minute) { SetTime(m_Alt, bound, hour, minute); }
    void OnBlockTimeChanged(Bound bound, int hour, int minute) { SetTime(m_Block, bound, hour, minute); }
    // Never refuses.
    void OnOK();

private:
    static void SetTime(Window& window, Bound bound, int hour, int minute);
    static void KeepRangeValid(Window& window);

    CDBDevice* m_Device;
    bool m_RatingTicked = false;
    int m_Rating = 0;
    Window m_Alt;
    int m_AltRating = 0;
    Window m_Block;
};
