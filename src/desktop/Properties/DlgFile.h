#pragma once
// File Properties: a header with the file's artwork (editable), the sheet of the
// file's pages, "<" and ">" to walk the list, and the Actions menu of file
// operations on disk. OK stores all pages, the artwork and the Files row; the
// flags tell the caller to repopulate its list and recount generated folders.
#include <functional>
#include <memory>
#include <string>

#include "desktop/Dialogs/LibraryDialog.h"
#include "desktop/Properties/FilePresenter.h"

class CDB;
class CDlgFilePPGeneral;
class CDlgFilePPSubtitles;
class CDlgFilePPOnlineMetadata;
class CDlgFilePPTranscoding;
class IFileDiskOps;
class QTabWidget;
class QToolButton;

class CDlgFile : public CLibraryDialog {
    Q_OBJECT
public:
    static constexpr unsigned kDocumentPicture = 134;
    // Asks the user for a new file name (in: the current one); false when cancelled.
    using NameAsker = std::function<bool(std::string& name)>;

    // `selectedFolder`: the tree's selected folder, which a moved file leaves.
    CDlgFile(CDBItemFile* file, IFileList& list, QWidget* parent, long long selectedFolder = 0);
    ~CDlgFile() override;

    CFilePresenter& Presenter() { return m_Presenter; }
    QTabWidget* Sheet() const { return m_Sheet; }
    CDlgFilePPGeneral* GeneralPage() const { return m_General; }
    CDlgFilePPOnlineMetadata* OnlinePage() const { return m_Online; }
    CDlgFilePPSubtitles* SubtitlesPage() const { return m_Subtitles; }
    CDlgFilePPTranscoding* TranscodingPage() const { return m_Transcoding; }
    QToolButton* PreviousButton() const { return m_Previous; }
    QToolButton* NextButton() const { return m_Next; }
    QToolButton* ActionsButton() const { return m_Actions; }
    QWidget* PageWidget(CFilePresenter::Page page) const;

    void OnPreviousFile();
    void OnNextFile();
    // The Actions button's entries.
    void OpenContainingFolder();
    void MoveFile();
    void CopyFile();
    void RenameFile();
    void SetNameAsker(NameAsker asker) { m_AskName = std::move(asker); }
    void SetDiskOps(IFileDiskOps* ops) { m_DiskOps = ops; }

protected:
    bool OnOK() override;

private:
    void ShowFile();
    void RebuildPages();
    void Walk(CFilePresenter::Direction direction);
    IFileDiskOps& DiskOps();

    CDB& m_DB;
    CFilePresenter m_Presenter;
    long long m_SelectedFolder;
    QTabWidget* m_Sheet;
    CDlgFilePPGeneral* m_General;
    CDlgFilePPOnlineMetadata* m_Online;
    CDlgFilePPSubtitles* m_Subtitles;
    CDlgFilePPTranscoding* m_Transcoding;
    QToolButton* m_Previous;
    QToolButton* m_Next;
    QToolButton* m_Actions;
    bool m_Rebuilding = false;
    NameAsker m_AskName;
    IFileDiskOps* m_DiskOps = nullptr;
    std::unique_ptr<IFileDiskOps> m_OwnDiskOps;
};
