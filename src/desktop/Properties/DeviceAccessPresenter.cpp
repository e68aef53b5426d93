/*
 * Holds the rating and the two daily windows of a device while they are edited, and writes them to
 * the record on OK. Each change of a time goes through the same rule as the constructor, so start
 * and end are never equal.
 */
#include "desktop/Properties/DeviceAccessPresenter.h"

#include "core/Records/DBQueueRecords.h"

namespace {
constexpr double kAccessWindowMinute = 1.0 / (24 * 60);
}

CDeviceAccessPresenter::CDeviceAccessPresenter(CDBDevice* device, const tsm::OleDateTime& now) : m_Device(device) {
    m_RatingTicked = device->DeviceRating != 0;
    m_Rating = device->DeviceRating;
    // A window that is not enabled starts as now to now, which KeepRangeValid turns into one
    // minute: at 14:30 it shows 14:30 to 14:31.
    m_Alt = {device->AltRatingEnabled, now, now};
    if (device->AltRatingEnabled) {
        m_AltRating = device->AltRating;
        m_Alt.start = device->AltRatingStart;
        m_Alt.end = device->AltRatingEnd;
    }
    m_Block = {device->BlockEnabled, now, now};
    if (device->BlockEnabled) {
        m_Block.start = device->BlockStart;
        m_Block.end = device->BlockEnd;
    }
    KeepRangeValid(m_Alt);
    KeepRangeValid(m_Block);
}

// Only equality is corrected; an end before the start stays as it is.
void CDeviceAccessPresenter::KeepRangeValid(Window& window) {
    // An empty window would never apply: the end moves one minute on.
    if (window.start.Value() == window.end.Value())
        window.end = tsm::OleDateTime(window.end.Value() + kAccessWindowMinute);
}

void CDeviceAccessPresenter::SetTime(Window& window, Bound bound, int hour, int minute) {
    tsm::OleDateTime& value = bound == kStart ? window.start : window.end;
    tsm::OleDateTime changed;
    // The bound is replaced only when the new time is accepted, otherwise it keeps its old value.
    // Setting the end to 08:00 with a start of 08:00 on the same date gives 08:01.
    if (changed.SetDateTime(value.GetYear(), value.GetMonth(), value.GetDay(), hour, minute, 0)) value = changed;
    KeepRangeValid(window);
}

void CDeviceAccessPresenter::OnOK() {
    // Level 0 stands for no rating: the constructor reads it back as an unticked box.
    m_Device->DeviceRating = m_RatingTicked ? m_Rating : 0;
    m_Device->AltRatingEnabled = m_Alt.ticked;
    // An unticked window clears only its flag; the stored level and times stay in the record.
    if (m_Alt.ticked) {
        m_Device->AltRating = m_AltRating;
        m_Device->AltRatingStart = m_Alt.start;
        m_Device->AltRatingEnd = m_Alt.end;
    }
    m_Device->BlockEnabled = m_Block.ticked;
    if (m_Block.ticked) {
        m_Device->BlockStart = m_Block.start;
        m_Device->BlockEnd = m_Block.end;
    }
}
