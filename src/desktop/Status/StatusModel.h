#pragma once
// The four groups of the status pane (System, Files, Streaming, Transcoding) as
// a two-column model: the group's title and its text, both markup. The rows
// appear with the first refresh and stay; later refreshes replace the texts.

#include <QAbstractTableModel>
#include <array>
#include <string>

#include "desktop/Report/StatusRecord.h"

class CStatusModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Group { kSystem, kFiles, kStreaming, kTranscoding, kGroups };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    bool HasGroups() const { return m_HasGroups; }
    // Makes the four rows with their titles (the first refresh).
    void CreateGroups();
    // The titles again from the string table (after a language change).
    void UpdateGroupCaptions();
    // Announces the change only when the text differs from the one shown.
    void SetGroupText(Group group, std::string markup);
    std::string Markup(Group group, int column) const;

private:
    bool m_HasGroups = false;
    std::array<CStatusRecord, kGroups> m_Rows;
};
