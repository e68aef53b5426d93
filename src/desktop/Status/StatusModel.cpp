/*
 * Keeps a title and a text for each group of the pane and serves them to the view as markup
 * through one custom role. CreateGroups announces the rows once; until then rowCount is 0, though
 * a text can already be stored. The setters store first and emit dataChanged afterwards, so a view
 * that reacts reads the new value.
 */
#include "desktop/Status/StatusModel.h"

#include "desktop/Base/Msg.h"
#include "desktop/Markup/RichTextDelegate.h"
#include "desktop/Report/ReportCell.h"
#include "desktop/Status/StatusMarkup.h"

namespace {
// String-table ids in the order of the Group enum, because UpdateGroupCaptions indexes them by
// group.
constexpr unsigned kTitles[] = {519, 520, 521, 498};
}

int CStatusModel::rowCount(const QModelIndex& parent) const { return parent.isValid() || !m_HasGroups ? 0 : kGroups; }
int CStatusModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

std::string CStatusModel::Markup(Group group, int column) const {
    return CReportCell::Caption(m_Rows[group].Cell(column));
}

QVariant CStatusModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const std::string markup = Markup(static_cast<Group>(index.row()), index.column());
    // The delegate draws the markup; there is no plain display text.
    return role == CRichTextDelegate::kMarkupRole ? QVariant(QString::fromStdString(markup)) : QVariant();
}

void CStatusModel::CreateGroups() {
    if (m_HasGroups) return;
    beginInsertRows(QModelIndex(), 0, kGroups - 1);
    // This flag turns rowCount from 0 to 4, so it changes between the begin and end calls, as Qt
    // requires.
    m_HasGroups = true;
    endInsertRows();
    UpdateGroupCaptions();
}

void CStatusModel::UpdateGroupCaptions() {
    if (!m_HasGroups) return;
    for (int group = 0; group < kGroups; ++group)
        m_Rows[group].SetCaption(0, CStatusMarkup::GroupHeader(CMsg(kTitles[group]).Text()));
    emit dataChanged(index(0, 0), index(kGroups - 1, 0));
}

void CStatusModel::SetGroupText(Group group, std::string markup) {
    // An unchanged text is not laid out and painted again.
    if (m_HasGroups && Markup(group, 1) == markup) return;
    m_Rows[group].SetCaption(1, std::move(markup));
    if (m_HasGroups) emit dataChanged(index(group, 1), index(group, 1));
}
