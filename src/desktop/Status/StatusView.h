#pragma once
// The status pane: four groups of rich text saying what the server and the
// library's threads are doing, rebuilt half a second after the pane is made and
// then 1.8 seconds after the end of each refresh (a one-shot timer, so refreshes
// never overlap and a slow one delays the next). Links in the texts act through
// CStatusLinkActions.

#include <QTableView>
#include <QTimer>

#include "desktop/Status/StatusModel.h"
#include "desktop/Status/StatusSources.h"

class CRichTextDelegate;

class CStatusView : public QTableView {
    Q_OBJECT
public:
    static constexpr int kFirstRefreshMs = 500;
    static constexpr int kRefreshMs = 1800;

    explicit CStatusView(StatusSources sources, QWidget* parent = nullptr);

    // One refresh: read the snapshot, set the four texts, start the timer again.
    void UpdateStatus();
    void UpdateGroupCaptions() { m_Model.UpdateGroupCaptions(); }
    void OnLink(const QString& tag);

    const CStatusModel& Model() const { return m_Model; }
    const QTimer& RefreshTimer() const { return m_Timer; }

private:
    StatusSources m_Sources;
    CStatusModel m_Model;
    CRichTextDelegate* m_Delegate;
    QTimer m_Timer;
};
