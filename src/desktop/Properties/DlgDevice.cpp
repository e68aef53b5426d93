/*
 * Builds the device dialog around one CDevicePresenter and hands each of the five tabs the part of
 * it that the tab edits. Edit gathers the application's devices, the machine's interfaces and the
 * current time, then runs the dialog modally. The constructor takes these as arguments, together
 * with the store function and the subtitle services, so a caller can supply its own. On OK the
 * presenter validates and stores, and the dialog shows a refusal if there is one.
 */
#include "desktop/Properties/DlgDevice.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/Database/Main/DB.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Base/Msg.h"
#include "desktop/Dialogs/DialogHeader.h"
#include "desktop/Properties/DlgDevicePPAdvanced.h"
#include "desktop/Properties/DlgDevicePPGeneral.h"
#include "desktop/Properties/DlgDevicePPParental.h"
#include "desktop/Properties/DlgDevicePPSubtitles.h"
#include "desktop/Properties/DlgDevicePPTranscoding.h"
#include "desktop/Widgets/AlphaPic.h"

namespace {
constexpr unsigned kGenericDevicePicture = 175;
constexpr unsigned kDeviceTitle = 287;
constexpr unsigned kDeviceExplanation = 288;

// The installed fonts; the page fills in its other services itself.
CDeviceSubtitlesPresenter::Services ForTheDesktop(CDeviceSubtitlesPresenter::Services services) {
    // A list supplied by the caller is kept; the system fonts are read only when it is empty.
    if (services.fonts.empty())
        for (const QString& family : QFontDatabase::families()) services.fonts.push_back(family.toStdString());
    return services;
}
}  // namespace

bool CDlgDevice::Edit(CDBDevice* device, QWidget* parent) {
    CTesmarinMediaApp* app = CTesmarinMediaApp::Get();
    // The device list is null when there is no application object, so the presenter has to accept
    // a null list.
    CDlgDevice dialog(device, app ? app->GetDevices() : nullptr, CDeviceGeneralPresenter::MachineInterfaces(),
                      tsm::OleDateTime::GetCurrentTime(), parent);
    return dialog.DoModal() == IDOK;
}

// The pages receive pointers into m_Presenter, so it is built in the initializer list before them
// and must stay in place while they are in use.
CDlgDevice::CDlgDevice(CDBDevice* device, const CDevices* devices,
                       const std::vector<CDeviceGeneralPresenter::Interface>& interfaces, const tsm::OleDateTime& now,
                       QWidget* parent, CDevicePresenter::Store store, CDeviceSubtitlesPresenter::Services subtitles)
    : CLibraryDialog(parent, CDevicePresenter::kHelpTopic),
      m_Presenter(device, devices, interfaces, now, std::move(store), ForTheDesktop(std::move(subtitles))) {
    setWindowTitle("Device Definition");
    Header()->Picture()->SetReadOnly(true);
    ShowPicture(device->ThumbnailID);
    Header()->SetTexts(CMsg(kDeviceTitle).Text(), CMsg(kDeviceExplanation).Text());
    // Every page is made, and so loaded from the record, before OK can be pressed.
    m_Sheet = new QTabWidget(this);
    m_General = new CDlgDevicePPGeneral(&m_Presenter.General(), m_Sheet);
    m_Transcoding = new CDlgDevicePPTranscoding(&m_Presenter.Transcoding(), m_Sheet);
    m_Access = new CDlgDevicePPParental(&m_Presenter.Access(), m_Sheet);
    // This page also gets the asker, since generating the font cache asks at once instead of
    // waiting for OK.
    m_Subtitles = new CDlgDevicePPSubtitles(&m_Presenter.Subtitles(), Asker(), m_Sheet);
    m_Advanced = new CDlgDevicePPAdvanced(&m_Presenter.Advanced(), m_Sheet);
    m_Sheet->addTab(m_General, "General");
    m_Sheet->addTab(m_Transcoding, "Transcoding");
    m_Sheet->addTab(m_Access, "Access Control");
    m_Sheet->addTab(m_Subtitles, "Subtitles");
    m_Sheet->addTab(m_Advanced, "Advanced");
    Body()->addWidget(m_Sheet);
    Finish();
}

// Falls back to the generic device picture when the ID is zero or negative, when there is no
// database, or when the image cannot be read.
void CDlgDevice::ShowPicture(long long thumbnailID) {
    if (thumbnailID <= 0) {
        Header()->Picture()->SetPicture(kGenericDevicePicture, 48);
        return;
    }
    std::unique_ptr<unsigned char[]> bytes;
    unsigned size = 0;
    CDB* db = CDB::GetDB(false);
    if (!db || !db->GetThumbnailImage(thumbnailID, bytes, size)) {
        Header()->Picture()->SetPicture(kGenericDevicePicture, 48);
        return;
    }
    if (bytes && size > 0) Header()->Picture()->SetPicture(bytes.get(), size);
}

// The result goes to ShowRefusal whether or not it was accepted; only the accepted flag is
// returned to the base dialog.
bool CDlgDevice::OnOK() {
    const tsm::dialogs::OkResult result = m_Presenter.OnOK(Asker());
    ShowRefusal(result);
    return result.accepted;
}
