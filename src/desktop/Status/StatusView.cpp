/*
 * Joins the reader, the model and the delegate in one table. A reading arrives as a queued signal,
 * ShowReading turns it into markup, and the model announces the groups that changed. A clicked
 * link comes back from the delegate as a tag and goes to an actions object that lives for that one
 * click.
 */
#include "desktop/Status/StatusView.h"

#include <QHeaderView>

#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "desktop/Markup/RichTextDelegate.h"
#include "desktop/Status/StatusLinkActions.h"
#include "desktop/Status/StatusMarkup.h"

// The reader is given the status and device sources alone; the logging sources and the clock are
// called in ShowReading.
CStatusView::CStatusView(StatusSources sources, QWidget* parent)
    : QTableView(parent),
      m_Sources(std::move(sources)),
      m_Delegate(new CRichTextDelegate(this)),
      m_Reader(new CStatusReader({m_Sources.serviceStatus, m_Sources.devices}, this)) {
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
    connect(m_Reader, &CStatusReader::Read, this, &CStatusView::ShowReading, Qt::QueuedConnection);
    // Started last, so that the model and the connection are ready before a reading can arrive.
    m_Reader->start();
}

// The reader ends before the model it hands its readings to.
CStatusView::~CStatusView() { delete m_Reader; }

void CStatusView::ShowReading(const StatusReading& reading) {
    if (!reading.snapshot) return;
    const StatusSnapshot& snapshot = *reading.snapshot;
    // Does nothing after the first reading. It comes before the texts so that the rows exist when
    // their changes are announced.
    m_Model.CreateGroups();
    m_Model.SetGroupText(
        CStatusModel::kSystem,
        CStatusMarkup::System(snapshot, reading.serviceStatus, m_Sources.loggingFlag(), m_Sources.loggingActive()));
    m_Model.SetGroupText(CStatusModel::kFiles, CStatusMarkup::Files(snapshot));
    m_Model.SetGroupText(CStatusModel::kStreaming, CStatusMarkup::Streaming(snapshot, m_Sources.now()));
    m_Model.SetGroupText(CStatusModel::kTranscoding, CStatusMarkup::Transcoding(snapshot));
}

void CStatusView::OnLink(const QString& tag) {
    CDB* db = CDB::GetDB(false);
    CDBHelper* helper = CDBHelper::GetDB(false);
    if (!db || !helper) return;
    CStatusLinkActions(*db, *helper, m_Sources.fileQueue(), this).OnLink(tag.toStdString());
}
