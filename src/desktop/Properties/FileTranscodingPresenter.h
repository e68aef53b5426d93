#pragma once
// The Transcoding page of a file's properties without widgets: the file's
// transcoded versions (one per ForcedFile row whose device still exists), which
// columns show, what the selection enables, Save As and Delete of the selected
// versions, and the file's choice not to burn external subtitles into its
// transcodes (SubtitlesToFiles for device 0: -1 do not burn, 0 may burn).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Records/DBItemTypeCodes.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/Dialogs/OkResult.h"
#include "desktop/Properties/TranscodedFileEraser.h"

class CDB;
class CDBItemFile;
class CDevices;
class CThreadTranscoders;
class CTranscodingRecord;

class CFileTranscodingPresenter {
public:
    enum Column { kDevice, kFormat, kVideo, kAudio, kSize, kPath, kColumnCount };
    static constexpr long long kDoNotBurn = -1;
    static constexpr int kNoRow = -1;  // a selected group row
    static constexpr unsigned kDeleteQuestion = 409;
    static constexpr unsigned kUnableToDelete = 410;
    static constexpr unsigned kMissingFile = 411;
    static constexpr unsigned kUnableToCopy = 61850;

    struct ColumnSpec {
        unsigned caption;
        int width;
        bool visible;
    };
    // The chooser of the copy's name, proposing the file's title: "" when cancelled.
    using SaveChooser = std::function<std::string(const std::string& proposedName)>;

    explicit CFileTranscodingPresenter(CDB& db);
    ~CFileTranscodingPresenter();

    // Where the device rows and formats come from; without them no version is listed.
    void SetDevices(CDevices* devices, CThreadTranscoders* transcoders);
    void SetEraser(const CTranscodedFileEraser& eraser) { m_Eraser = eraser; }

    // Loads the file's versions and its subtitle choice.
    void Populate(const CDBItemFile& file);
    void FillList();

    const std::vector<ColumnSpec>& Columns() const { return m_Columns; }
    const std::vector<std::unique_ptr<CTranscodingRecord>>& Rows() const { return m_Rows; }
    bool DeleteEnabled() const { return m_DeleteEnabled; }
    bool SaveAsEnabled() const { return m_SaveAsEnabled; }

    // The selected rows in turn, by index into Rows() (kNoRow for a group row).
    void OnSelChanged(const std::vector<int>& selected);
    void OnSaveAs(const std::vector<int>& selected, const tsm::dialogs::Ask& ask, const SaveChooser& choose);
    // True when a version was cancelled or deleted (the list was filled again).
    bool OnDelete(const std::vector<int>& selected, const tsm::dialogs::Ask& ask);

    // The file kind, not the column of that name.
    bool BurnChoiceVisible() const { return m_FileType == ::kVideo; }
    bool DoNotBurn() const { return m_Current == kDoNotBurn; }
    void SetDoNotBurn(bool checked) { m_Current = checked ? kDoNotBurn : 0; }
    bool IsModified() const { return m_Current != m_Loaded; }
    bool SaveValues();

    // Where a version's transcoded file lives; "" when it has none. `anyFormat`
    // also takes the device's formats that are not encoding targets (Delete).
    std::string VersionPath(const CDBForcedFile& version, bool anyFormat, CDBForcedFile& completed);

private:
    void ReadFullFile();
    const CDBForcedFile* Version(int row) const;
    // Deletes one version as Delete does; true when the list changed.
    bool DeleteVersion(const CDBForcedFile& version, const std::string& device, const tsm::dialogs::Ask& ask);

    CDB& m_DB;
    CDevices* m_Devices = nullptr;
    CThreadTranscoders* m_Transcoders = nullptr;
    CTranscodedFileEraser m_Eraser;
    std::unique_ptr<CDBItemFile> m_File;
    bool m_FullFile = false;
    int m_FileType = 0;
    std::vector<ColumnSpec> m_Columns;
    std::vector<std::unique_ptr<CTranscodingRecord>> m_Rows;
    bool m_DeleteEnabled = false;
    bool m_SaveAsEnabled = false;
    long long m_Loaded = 0;
    long long m_Current = 0;
};
