#pragma once
// The Device Definition dialog: a header with the device's picture and the sheet
// of its pages over a working copy of the caller's record (see CDevicePresenter).
// OK stores the row and only then changes the caller's record.
#include "desktop/Dialogs/LibraryDialog.h"
#include "desktop/Properties/DevicePresenter.h"

class QTabWidget;
class CDlgDevicePPGeneral;
class CDlgDevicePPParental;
class CDlgDevicePPSubtitles;
class CDlgDevicePPTranscoding;
class CDlgDevicePPAdvanced;

class CDlgDevice : public CLibraryDialog {
    Q_OBJECT
public:
    // What the devices view's Edit runs: true when the row was stored, and the
    // view then re-reads its devices.
    static bool Edit(CDBDevice* device, QWidget* parent);

    CDlgDevice(CDBDevice* device, const CDevices* devices,
               const std::vector<CDeviceGeneralPresenter::Interface>& interfaces, const tsm::OleDateTime& now,
               QWidget* parent, CDevicePresenter::Store store = CDevicePresenter::StoreInConfig,
               CDeviceSubtitlesPresenter::Services subtitles = {});

    QTabWidget* Sheet() const { return m_Sheet; }
    CDlgDevicePPGeneral* GeneralPage() const { return m_General; }
    CDlgDevicePPTranscoding* TranscodingPage() const { return m_Transcoding; }
    CDlgDevicePPParental* AccessPage() const { return m_Access; }
    CDlgDevicePPSubtitles* SubtitlesPage() const { return m_Subtitles; }
    CDlgDevicePPAdvanced* AdvancedPage() const { return m_Advanced; }

protected:
    bool OnOK() override;

private:
    void ShowPicture(long long thumbnailID);

    CDevicePresenter m_Presenter;
    QTabWidget* m_Sheet;
    CDlgDevicePPGeneral* m_General;
    CDlgDevicePPTranscoding* m_Transcoding;
    CDlgDevicePPParental* m_Access;
    CDlgDevicePPSubtitles* m_Subtitles;
    CDlgDevicePPAdvanced* m_Advanced;
};
