#pragma once
// The device dialog's sheet without widgets: its pages edit a working copy of the
// caller's record, OK asks them in the sheet's order and stores the copy; the
// caller's record takes the copy only once the row was stored, so a refused or
// failed OK leaves both the record and the row as they were.
#include <functional>
#include <memory>
#include <vector>

#include "core/Records/DBQueueRecords.h"
#include "desktop/Dialogs/OkResult.h"
#include "desktop/Properties/DeviceAccessPresenter.h"
#include "desktop/Properties/DeviceAdvancedPresenter.h"
#include "desktop/Properties/DeviceGeneralPresenter.h"
#include "desktop/Properties/DeviceSubtitlesPresenter.h"
#include "desktop/Properties/DeviceTranscodingPresenter.h"

class CDevicePresenter {
public:
    static constexpr int kHelpTopic = 26;
    // Writes the row; false when it could not.
    using Store = std::function<bool(const CDBDevice&)>;
    // The calling thread's configuration connection.
    static bool StoreInConfig(const CDBDevice& device);

    CDevicePresenter(CDBDevice* device, const CDevices* devices,
                     const std::vector<CDeviceGeneralPresenter::Interface>& interfaces, const tsm::OleDateTime& now,
                     Store store = StoreInConfig, CDeviceSubtitlesPresenter::Services subtitles = {});

    CDeviceGeneralPresenter& General() { return m_General; }
    CDeviceTranscodingPresenter& Transcoding() { return m_Transcoding; }
    CDeviceAccessPresenter& Access() { return m_Access; }
    CDeviceSubtitlesPresenter& Subtitles() { return m_Subtitles; }
    CDeviceAdvancedPresenter& Advanced() { return m_Advanced; }
    const CDBDevice& Working() const { return *m_Working; }

    tsm::dialogs::OkResult OnOK(const tsm::dialogs::Ask& ask);

private:
    CDBDevice* m_Device;
    std::unique_ptr<CDBDevice> m_Working;
    Store m_Store;
    CDeviceGeneralPresenter m_General;
    CDeviceTranscodingPresenter m_Transcoding;
    CDeviceAccessPresenter m_Access;
    CDeviceSubtitlesPresenter m_Subtitles;
    CDeviceAdvancedPresenter m_Advanced;
};
