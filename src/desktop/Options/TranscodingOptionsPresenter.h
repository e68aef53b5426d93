#pragma once
// The Transcoding page of the options sheet without widgets: the limits the
// folder-size thread keeps the transcoding folder within, the hours in which the
// queue runs, the folder's size and its two clean-up buttons. The buttons act at
// once (Cancel does not undo them); the limits and hours are stored by OK.
#include <string>

#include "desktop/Dialogs/OkResult.h"
#include "platform/runtime/OleDateTime.h"

class CDBConfig;

class CTranscodingOptionsPresenter {
public:
    static constexpr int kMaxSize = 9999;  // GB
    static constexpr int kMaxAge = 120;    // days
    enum Bound { kFrom, kTo };
    enum Kind { kTranscodedFiles, kThumbnails };

    CTranscodingOptionsPresenter(CDBConfig* config, const tsm::OleDateTime& now);

    bool& SizeTicked() { return m_SizeTicked; }
    std::string& SizeText() { return m_SizeText; }
    bool& AgeTicked() { return m_AgeTicked; }
    std::string& AgeText() { return m_AgeText; }
    bool& HoursTicked() { return m_HoursTicked; }
    const tsm::OleDateTime& From() const { return m_From; }
    const tsm::OleDateTime& To() const { return m_To; }
    // A picker shows hours and minutes: a change keeps the bound's date; equal
    // times move "to" one minute on.
    void OnTimeChanged(Bound bound, int hour, int minute);

    // The label: "Current transcoding folder size: <size>" as markup.
    std::string SizeMarkup() const;
    long long FolderSize() const;
    static TaskDialogContent DeleteQuestion(Kind kind);
    // Deletes the transcoder's files of the kind below the stored folder; the number
    // deleted. A folder setting that is empty, relative or no folder deletes nothing.
    int Delete(Kind kind) const;

    tsm::dialogs::OkResult OnKillActive() const;
    void OnOK();

private:
    CDBConfig* m_Config;
    bool m_SizeTicked = false;
    std::string m_SizeText;
    bool m_AgeTicked = false;
    std::string m_AgeText;
    bool m_HoursTicked = false;
    tsm::OleDateTime m_From;
    tsm::OleDateTime m_To;
};
