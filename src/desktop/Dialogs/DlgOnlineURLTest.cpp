/*
 * Lists URLs with a status column, probes them in one pass shortly after opening and returns the
 * one the user picks. The constructor builds the report and starts a timer; TestURLs runs the pass
 * through the presenter, which calls ShowRow to put a result on screen. Items and presenter rows
 * are matched by an index stored in the item, because sorting changes positions. The presenter
 * decides whether OK is enabled, and is asked after a selection change and at the end of the pass.
 */
#include "desktop/Dialogs/DlgOnlineURLTest.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "desktop/Base/Msg.h"
#include "desktop/Dialogs/DlgOnlineURL.h"
#include "desktop/Dialogs/QtText.h"

namespace {
using tsm::dialogs::Q;
}  // namespace

CDlgOnlineURLTest::CDlgOnlineURLTest(const std::vector<std::string>& urls, QWidget* parent,
                                     COnlineURLTestPresenter::Tester tester)
    : CMyXTResizeDialog(parent, true),
      m_Presenter(std::make_unique<COnlineURLTestPresenter>(urls)),
      m_Tester(std::move(tester)) {
    setWindowTitle("Test Online URLs");
    if (!m_Tester)
        m_Tester = [this](const std::string& url, CDBItemFile& record) {
            return CDlgOnlineURL::TestURL(url, record, this);
        };
    auto* layout = new QVBoxLayout(this);
    m_Report = new QTreeWidget(this);
    m_Report->setRootIsDecorated(false);
    m_Report->setHeaderLabels({Q(CMsg(790).Text()), Q(CMsg(472).Text())});
    // A stretched last section would override the fixed 80 pixels given to the status column
    // below.
    m_Report->header()->setStretchLastSection(false);
    m_Report->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_Report->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    m_Report->header()->resizeSection(1, 80);
    m_Report->setSelectionMode(QAbstractItemView::SingleSelection);
    // Each item knows its row of the pass, wherever sorting puts it.
    for (size_t row = 0; row < m_Presenter->Rows().size(); ++row) {
        auto* item = new QTreeWidgetItem(m_Report, {Q(m_Presenter->Rows()[row].url), QString()});
        item->setData(0, Qt::UserRole, static_cast<int>(row));
    }
    // The status sorts on a click of its header (again: the other way round); the URL does not.
    QHeaderView* header = m_Report->header();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // Section -1 shows no arrow: the URLs start in the order they were given.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    connect(header, &QHeaderView::sectionClicked, this, [this, header](int column) {
        if (column == kStatusColumn) {
            // The order is empty at first and so differs from ascending: the first click sorts
            // ascending, the second descending, the third ascending again.
            m_StatusOrder = m_StatusOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
            m_Report->sortItems(kStatusColumn, *m_StatusOrder);
        }
        // The header turned its arrow itself: only the status shows an order.
        header->setSortIndicator(m_StatusOrder ? kStatusColumn : -1, m_StatusOrder.value_or(Qt::AscendingOrder));
    });
    layout->addWidget(m_Report, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_OK = buttons->button(QDialogButtonBox::Ok);
    m_OK->setEnabled(false);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // When the presenter declines, the dialog stays open with its selection.
        if (m_Presenter->OnOK()) done(IDOK);
    });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { done(IDCANCEL); });
    connect(m_Report, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QList<QTreeWidgetItem*> selected = m_Report->selectedItems();
        // Single selection makes the first item the whole selection; -1 stands for none. The
        // stored row is sent, not the position in the sorted list.
        m_Presenter->OnSelectionChanged(selected.isEmpty() ? -1 : selected.first()->data(0, Qt::UserRole).toInt());
        m_OK->setEnabled(m_Presenter->OkEnabled());
    });
    resize(420, 260);
    OnInitDialog();
    AutoLoadPlacement("DlgOnlineURLTest");
    // Passing this as context drops the call if the dialog is destroyed before the delay is over.
    QTimer::singleShot(kPassDelayMs, this, [this] { TestURLs(); });
}

CDlgOnlineURLTest::~CDlgOnlineURLTest() = default;

// Any code but IDOK counts as cancel: QDialog's own reject ends with 0, which becomes 2 here.
int CDlgOnlineURLTest::DoModal() { return exec() == IDOK ? IDOK : IDCANCEL; }

void CDlgOnlineURLTest::TestURLs() {
    if (m_Tested) return;
    // Set before the pass, since the default tester processes events while it waits: a second call
    // arriving in the meantime returns at once.
    m_Tested = true;
    m_Presenter->TestURLs(m_Tester, [this](int row) { ShowRow(row); });
    // The end of the pass changes no selection, so a row picked while it ran needs OK worked out
    // again here.
    m_OK->setEnabled(m_Presenter->OkEnabled());
}

void CDlgOnlineURLTest::ShowRow(int row) {
    // The position cannot serve as the index: after a descending sort, row 0 may be the last item.
    // The new text does not move the item, as the tree sorts only on a header click.
    for (int i = 0; i < m_Report->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_Report->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toInt() != row) continue;
        item->setText(kStatusColumn, Q(m_Presenter->Rows()[static_cast<size_t>(row)].statusText));
        // repaint draws at once; update would wait for the event loop, which the pass is holding
        // up.
        m_Report->viewport()->repaint();
        return;
    }
}
