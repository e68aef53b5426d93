#pragma once
// The Subtitles page of a video's properties: the file's embedded subtitle streams
// above, the subtitle tracks the library holds for it below with a preview of the
// selected track's text in a chosen code page. The state lives in
// CFileSubtitlesPresenter.
#include <QWidget>

#include "desktop/Dialogs/PatternEdit.h"
#include "desktop/Properties/FileSubtitlesPresenter.h"

class CMyComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class CDlgFilePPSubtitles : public QWidget {
    Q_OBJECT
public:
    CDlgFilePPSubtitles(CFileSubtitlesPresenter* presenter, QWidget* parent);

    // Shows the presenter's state.
    void Refresh();

    void OnDeleteEmbedded();
    void OnUpdateEmbedded();
    void OnReloadEmbedded();
    void OnDeleteExternal();
    void OnUpdateExternal();
    void OnReloadExternal();

    CMyComboBox* EmbeddedList() const { return m_Embedded; }
    QPushButton* EmbeddedDelete() const { return m_EmbeddedDelete; }
    QPushButton* EmbeddedReload() const { return m_EmbeddedReload; }
    QLineEdit* Description() const { return m_Description; }
    CPatternEdit* StreamLanguage() const { return m_StreamLanguage; }
    QPushButton* EmbeddedUpdate() const { return m_EmbeddedUpdate; }
    CMyComboBox* ExternalList() const { return m_External; }
    QPushButton* ExternalDelete() const { return m_ExternalDelete; }
    QPushButton* ExternalReload() const { return m_ExternalReload; }
    CMyComboBox* CodePages() const { return m_CodePages; }
    CPatternEdit* SubtitleLanguage() const { return m_SubtitleLanguage; }
    QPushButton* ExternalUpdate() const { return m_ExternalUpdate; }
    QPlainTextEdit* Preview() const { return m_Preview; }
    // The number of the preview's first visible line.
    int FirstVisibleLine() const;

private:
    void ShowPreview();
    void Report(const tsm::dialogs::OkResult& result);
    tsm::dialogs::Ask Asker();

    CFileSubtitlesPresenter* m_Presenter;
    CMyComboBox* m_Embedded;
    QPushButton* m_EmbeddedDelete;
    QPushButton* m_EmbeddedReload;
    QLineEdit* m_Description;
    CPatternEdit* m_StreamLanguage;
    QPushButton* m_EmbeddedUpdate;
    CMyComboBox* m_External;
    QPushButton* m_ExternalDelete;
    QPushButton* m_ExternalReload;
    CMyComboBox* m_CodePages;
    CPatternEdit* m_SubtitleLanguage;
    QPushButton* m_ExternalUpdate;
    QPlainTextEdit* m_Preview;
};
