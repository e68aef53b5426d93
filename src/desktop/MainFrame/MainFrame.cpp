#include "desktop/MainFrame/MainFrame.h"

#include <QCloseEvent>
#include <QStandardItemModel>
#include <QTreeView>

#include "common/RegisteredMessages.h"
#include "desktop/App/DesktopLog.h"
#include "desktop/App/MessageBus.h"
#include "desktop/App/Msg.h"
#include "desktop/App/Profile.h"
#include "desktop/App/WindowPlacement.h"

namespace {
constexpr const char* kSource = "MainFrm";
}

CMainFrame::CMainFrame() : m_List(new QTreeView(this)) {
    setObjectName(kObjectName);
    setWindowTitle(QString::fromStdString(CMsg(57344).Text()));
    m_List->setObjectName("MediaList");
    m_List->setRootIsDecorated(false);
    // The list's own columns come with the media list; until then it shows its frame and headings.
    auto* model = new QStandardItemModel(0, 4, m_List);
    int column = 0;
    for (unsigned id : {363u, 354u, 362u, 352u})
        model->setHeaderData(column++, Qt::Horizontal, QString::fromStdString(CMsg(id).Text()));
    m_List->setModel(model);
    setCentralWidget(m_List);
    resize(1024, 640);
    CMessageBus::Instance().Register(this);
}

CMainFrame::~CMainFrame() { CMessageBus::Instance().Unregister(this); }

bool CMainFrame::InitialPopulate() { return true; }

bool CMainFrame::LoadPlacement(bool hidden) {
    WindowPlacement placement;
    if (!WindowPlacement::Unpack(tsm::desktop::profile::GetBinary("Settings", "mainFrame"), placement)) return false;
    if (hidden) placement.showCommand = WindowPlacement::kHide;
    placement.ApplyTo(*this);
    return true;
}

void CMainFrame::SavePlacement() {
    tsm::desktop::profile::WriteBinary("Settings", "mainFrame", WindowPlacement::Of(*this).Pack());
}

void CMainFrame::Activate() {
    ++m_Activations;
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

bool CMainFrame::event(QEvent* event) {
    CMessageBus& bus = CMessageBus::Instance();
    if (event->type() == bus.EventType(msgWelcomeDialog)) {
        // The welcome dialog comes with the first-run work; until then the request is logged.
        ++m_WelcomeRequests;
        DESKTOP_LOG(INFO, kSource, "CMainFrame::OnWelcomeDialog", "First run: welcome requested");
        return true;
    }
    if (event->type() == bus.EventType(msgUpdateFolders) || event->type() == bus.EventType(msgUpdateDevices))
        return true;
    return QMainWindow::event(event);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    SavePlacement();
    event->accept();
}
