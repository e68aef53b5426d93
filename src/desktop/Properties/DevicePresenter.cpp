/*
 * Ties the pages of the device dialog to one working copy of the record. Each page reads the copy
 * when it is built and writes to it in its own OnOK; the finished copy goes to the store function
 * and then into the caller's record.
 */
#include "desktop/Properties/DevicePresenter.h"

#include "core/Database/Config/DBConfig.h"

namespace {
constexpr unsigned kNotStored = 61561;
}

bool CDevicePresenter::StoreInConfig(const CDBDevice& device) {
    return CDBConfig::GetDB(false, false)->UpdateDevice(device);
}

// The pages keep the raw pointer to the working copy, so m_Working has to be declared, and thereby
// initialised, before them.
CDevicePresenter::CDevicePresenter(CDBDevice* device, const CDevices* devices,
                                   const std::vector<CDeviceGeneralPresenter::Interface>& interfaces,
                                   const tsm::OleDateTime& now, Store store,
                                   CDeviceSubtitlesPresenter::Services subtitles)
    : m_Device(device),
      m_Working(std::make_unique<CDBDevice>(*device)),
      m_Store(std::move(store)),
      m_General(m_Working.get(), devices, interfaces),
      m_Transcoding(m_Working.get()),
      m_Access(m_Working.get(), now),
      m_Subtitles(m_Working.get(), std::move(subtitles)),
      m_Advanced(m_Working.get()) {}

tsm::dialogs::OkResult CDevicePresenter::OnOK(const tsm::dialogs::Ask& ask) {
    // The sheet's order: General, Transcoding, Access Control, Subtitles, Advanced.
    if (auto general = m_General.OnOK(); !general.accepted) return general;
    // A page that stops the OK leaves the writes of earlier pages in the working copy only; the
    // next OK runs all pages again from the first.
    if (auto transcoding = m_Transcoding.OnOK(ask); !transcoding.accepted) return transcoding;
    m_Access.OnOK();
    if (auto subtitles = m_Subtitles.OnOK(ask); !subtitles.accepted) return subtitles;
    m_Advanced.OnOK();
    // Storing comes before the assignment to the caller's record, so a failed store does not
    // change that record.
    if (!m_Store(*m_Working)) return tsm::dialogs::OkResult::Refused(kNotStored);
    *m_Device = *m_Working;
    return tsm::dialogs::OkResult::Accepted();
}
