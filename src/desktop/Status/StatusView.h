#pragma once
// The status pane: four groups of rich text saying what the server and the
// library's threads are doing. Its reading thread (CStatusReader) reads half a
// second after the pane is made and then 1.8 seconds after the end of each
// reading; the window's thread only turns a reading into the four texts and
// repaints a group whose text changed. Links in the texts act through
// CStatusLinkActions.

#include <QTableView>

#include "desktop/Status/StatusModel.h"
#include "desktop/Status/StatusReader.h"
#include "desktop/Status/StatusSources.h"

class CRichTextDelegate;

class CStatusView : public QTableView {
    Q_OBJECT
public:
    static constexpr int kFirstRefreshMs = CStatusReader::kFirstRefreshMs;
    static constexpr int kRefreshMs = CStatusReader::kRefreshMs;

    explicit CStatusView(StatusSources sources, QWidget* parent = nullptr);
    ~CStatusView() override;

    // One reading shown: the four texts set, the rows made with the first one.
    void ShowReading(const StatusReading& reading);
    void UpdateGroupCaptions() { m_Model.UpdateGroupCaptions(); }
    void OnLink(const QString& tag);

    const CStatusModel& Model() const { return m_Model; }
    const CStatusReader& Reader() const { return *m_Reader; }

private:
    StatusSources m_Sources;
    CStatusModel m_Model;
    CRichTextDelegate* m_Delegate;
    CStatusReader* m_Reader;
};
