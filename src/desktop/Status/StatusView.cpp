#include "desktop/Status/StatusView.h"

#include <QHeaderView>

#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "desktop/Markup/RichTextDelegate.h"
#include "desktop/Status/StatusLinkActions.h"
#include "desktop/Status/StatusMarkup.h"
#include "desktop/Status/StatusSnapshot.h"

CStatusView::CStatusView(StatusSources sources, QWidget* parent)
    : QTableView(parent), m_Sources(std::move(sources)), m_Delegate(new CRichTextDelegate(this)) {
    setObjectName(QStringLiteral("StatusView"));
    setModel(&m_Model);
    setItemDelegate(m_Delegate);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setColumnWidth(0, 130);
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(m_Delegate, &CRichTextDelegate::LinkActivated, this, &CStatusView::OnLink);

    m_Timer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the pause after a refresh is a floor.
    m_Timer.setTimerType(Qt::PreciseTimer);
    connect(&m_Timer, &QTimer::timeout, this, &CStatusView::UpdateStatus);
    m_Timer.start(kFirstRefreshMs);
}

void CStatusView::UpdateStatus() {
    m_Timer.stop();
    CDB* db = CDB::GetDB(false);
    CDBHelper* helper = CDBHelper::GetDB(false);
    if (db && helper) {
        StatusSnapshot snapshot;
        snapshot.Fill(*db, *helper);
        m_Model.CreateGroups();
        m_Model.SetGroupText(CStatusModel::kSystem,
                             CStatusMarkup::System(snapshot, m_Sources.serviceStatus(), m_Sources.loggingFlag(),
                                                   m_Sources.loggingActive()));
        m_Model.SetGroupText(CStatusModel::kFiles, CStatusMarkup::Files(snapshot));
        m_Model.SetGroupText(CStatusModel::kStreaming,
                             CStatusMarkup::Streaming(snapshot, m_Sources.devices(), m_Sources.now()));
        m_Model.SetGroupText(CStatusModel::kTranscoding, CStatusMarkup::Transcoding(snapshot));
    }
    m_Timer.start(kRefreshMs);
}

void CStatusView::OnLink(const QString& tag) {
    CDB* db = CDB::GetDB(false);
    CDBHelper* helper = CDBHelper::GetDB(false);
    if (!db || !helper) return;
    CStatusLinkActions(*db, *helper, m_Sources.fileQueue(), this).OnLink(tag.toStdString());
}
