#pragma once
#include <string>

namespace tsm::test {

// A fresh folder under the build's temporary area, removed with everything in it
// when the object dies. Path() ends with "/".
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_Path; }
    std::string File(const std::string& name) const { return m_Path + name; }

private:
    std::string m_Path;
};

// Sets TESMARIN_DATA_DIR to a new TempDir for as long as it lives, then puts the
// earlier value back.
class DataDirScope {
public:
    DataDirScope();
    ~DataDirScope();
    const std::string& Path() const { return m_Dir.Path(); }

private:
    TempDir m_Dir;
    std::string m_Previous;
    bool m_HadPrevious = false;
};

}  // namespace tsm::test
