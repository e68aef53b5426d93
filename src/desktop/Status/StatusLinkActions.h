#pragma once
// What a click on a link of the status pane does, by the link's tag: clear the
// failed files; stop adding a folder, stop or remove a transcode after the user
// confirms; start or pause a transcode at once. The pane does not refresh for it:
// its next refresh shows the result.

#include <string>

class CDB;
class CDBHelper;
class CThreadProcessFiles;
class QWidget;

class CStatusLinkActions {
public:
    // `files` stops a folder's walk (null: no walk to stop); questions go through
    // the dialog service with `parent` as their owner.
    CStatusLinkActions(CDB& db, CDBHelper& helper, CThreadProcessFiles* files, QWidget* parent)
        : m_DB(db), m_Helper(helper), m_Files(files), m_Parent(parent) {}

    void OnLink(const std::string& tag);

private:
    // True when the user answered Yes.
    bool Confirm(unsigned instruction, const std::string& content);
    void OnTranscodeQuestion(long long id, unsigned instruction);
    void OnStopFolder(long long id);

    CDB& m_DB;
    CDBHelper& m_Helper;
    CThreadProcessFiles* m_Files;
    QWidget* m_Parent;
};
