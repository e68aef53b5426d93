#pragma once
// One file (or folder) from disk handed to the library: the caller's list gets a
// new record carrying only the path. An empty box adds nothing and still closes;
// a path that does not exist is refused so that the user can correct it.
#include <memory>
#include <string>
#include <vector>

#include "desktop/Dialogs/OkResult.h"

class CDBItemFile;

class CAddFilePresenter {
public:
    static constexpr int kHelpTopic = 23;
    using FileList = std::vector<std::unique_ptr<CDBItemFile>>;

    explicit CAddFilePresenter(FileList* files) : m_Files(files) {}

    const std::string& Path() const { return m_Path; }
    void OnPathEdited(const std::string& path) { m_Path = path; }

    tsm::dialogs::OkResult OnOK();

private:
    FileList* m_Files;
    std::string m_Path;
};
