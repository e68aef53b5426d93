/*
 * Shows the presenter's transcoding rows in a tree grouped by device and forwards selection,
 * saving and deleting to it. The presenter owns the records and the model gets bare pointers to
 * them, so Refresh has to follow each change of the rows. The same pointers lead back from a
 * selected tree row to the presenter's row number. Questions and the file chooser are passed to
 * the presenter as callbacks.
 */
#include "desktop/Properties/DlgFilePPTranscoding.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeView>
#include <QVBoxLayout>

#include "core/Records/DBItemFile.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/WaitCursor.h"
#include "desktop/Report/ReportGroupModel.h"
#include "desktop/Report/TranscodingRecord.h"
#include "desktop/Widgets/DialogService.h"

CDlgFilePPTranscoding::CDlgFilePPTranscoding(CFileTranscodingPresenter* presenter, QWidget* parent)
    : QWidget(parent), m_Presenter(presenter) {
    // Without an application object the presenter is simply given no devices.
    if (CTesmarinMediaApp* app = CTesmarinMediaApp::Get())
        m_Presenter->SetDevices(app->GetDevices(), app->GetThreadTranscoders());
    m_Report = new QTreeView(this);
    // The tree is the model's parent and deletes it.
    m_Model = new CReportGroupModel(Presenter::kColumnCount, Presenter::kDevice, m_Report);
    m_Report->setModel(m_Model);
    m_Report->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_Report->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_Report->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Sortable by every column, starting in the stored order.
    m_Report->header()->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorting sorts at once by the header's current indicator, so the -1 above has to be
    // set first.
    m_Report->setSortingEnabled(true);
    m_Report->header()->setStretchLastSection(false);
    m_DoNotBurn = new QCheckBox("Do not burn external subtitles", this);
    m_SaveAs = new QPushButton("Save As", this);
    m_Delete = new QPushButton("Delete", this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_Report, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(m_DoNotBurn);
    row->addStretch();
    row->addWidget(m_SaveAs);
    row->addWidget(m_Delete);
    layout->addLayout(row);

    // setModel creates a new selection model, so this connection has to come after it and would be
    // needed again for another model.
    connect(m_Report->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { OnSelChanged(); });
    connect(m_SaveAs, &QPushButton::clicked, this, [this] { OnSaveAs(); });
    connect(m_Delete, &QPushButton::clicked, this, [this] { OnBnClickedButton5(); });
    connect(m_DoNotBurn, &QCheckBox::toggled, this, [this](bool checked) { m_Presenter->SetDoNotBurn(checked); });
}

void CDlgFilePPTranscoding::Populate(const CDBItemFile& file) {
    m_Presenter->Populate(file);
    Refresh();
}

void CDlgFilePPTranscoding::Refresh() {
    std::vector<std::string> headers;
    for (const auto& column : m_Presenter->Columns()) headers.push_back(CMsg(column.caption).Text());
    m_Model->SetHeaders(headers);
    // Pointers into the presenter's Rows: they are valid only as long as those rows exist.
    std::vector<const CReportRecord*> rows;
    for (const auto& row : m_Presenter->Rows()) rows.push_back(row.get());
    m_Model->SetRecords(rows);
    // The device column only groups: its captions head the groups.
    for (int cell = 0; cell < static_cast<int>(m_Presenter->Columns().size()); ++cell) {
        // Cell numbers follow the presenter's columns; a negative result marks a cell without a
        // column of its own in the tree.
        const int column = m_Model->ColumnOfCell(cell);
        if (column < 0) continue;
        const auto& spec = m_Presenter->Columns()[static_cast<size_t>(cell)];
        m_Report->setColumnHidden(column, !spec.visible);
        m_Report->setColumnWidth(column, spec.width);
    }
    // A group row's caption runs across the whole row.
    for (int group = 0; group < m_Model->GroupCount(); ++group) m_Report->setFirstColumnSpanned(group, {}, true);
    // Tree rows start collapsed, which would hide the records under their devices.
    m_Report->expandAll();
    // Otherwise setChecked would emit toggled and write the value straight back to the presenter.
    const QSignalBlocker blocker(m_DoNotBurn);
    m_DoNotBurn->setVisible(m_Presenter->BurnChoiceVisible());
    m_DoNotBurn->setChecked(m_Presenter->DoNotBurn());
    ShowButtons();
}

void CDlgFilePPTranscoding::ShowButtons() {
    m_Delete->setEnabled(m_Presenter->DeleteEnabled());
    m_SaveAs->setEnabled(m_Presenter->SaveAsEnabled());
}

// Sorting and grouping make a tree position useless as a row number, so each record is looked up
// by its address in the presenter's Rows. A selected row without a record is reported as kNoRow:
// together with the presenter's third row the result holds kNoRow and 2.
std::vector<int> CDlgFilePPTranscoding::SelectedRows() const {
    std::vector<int> selected;
    for (const QModelIndex& index : m_Report->selectionModel()->selectedRows()) {
        const CReportRecord* record = m_Model->Record(index);
        int row = Presenter::kNoRow;
        for (size_t i = 0; record && i < m_Presenter->Rows().size(); ++i)
            if (m_Presenter->Rows()[i].get() == record) row = static_cast<int>(i);
        selected.push_back(row);
    }
    return selected;
}

// The presenter must learn the selection first, because ShowButtons reads its answer.
void CDlgFilePPTranscoding::OnSelChanged() {
    m_Presenter->OnSelChanged(SelectedRows());
    ShowButtons();
}

void CDlgFilePPTranscoding::OnSaveAs() {
    CDialogService& dialogs = CDialogService::Instance();
    // Both callbacks capture local variables by reference, so they may be used only during this
    // call.
    m_Presenter->OnSaveAs(
        SelectedRows(), [&](const TaskDialogContent& spec) { return dialogs.ShowTaskDialog(this, spec); },
        [&](const std::string& proposed) {
            return dialogs.ChooseSaveFile(this, "Save As", proposed, "All Files (*)");
        });
}

// Handles the Delete button. The optional lets the wait cursor be taken away and put back in the
// middle of the presenter's work.
void CDlgFilePPTranscoding::OnBnClickedButton5() {
    CDialogService& dialogs = CDialogService::Instance();
    // Deleting a file that will not go blocks behind the wait cursor; the questions do not.
    std::optional<CWaitCursor> wait(std::in_place);
    const bool changed = m_Presenter->OnDelete(SelectedRows(), [&](const TaskDialogContent& spec) {
        // The user answers with the normal cursor, and the wait cursor returns for the rest of the
        // deletion. This repeats for each question.
        wait.reset();
        const int answer = dialogs.ShowTaskDialog(this, spec);
        wait.emplace();
        return answer;
    });
    // The cursor goes before the list is rebuilt, whatever the outcome.
    wait.reset();
    // A list that stayed as it was keeps the user's selection.
    if (changed) Refresh();
}
