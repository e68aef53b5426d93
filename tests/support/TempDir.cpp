/*
 * Makes a uniquely named folder per object, and points TESMARIN_DATA_DIR at one for a scope.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace tsm::test {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tsmtest-XXXXXX";
    // mkdtemp fills in the X's in place, so pattern is the real name only after this.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_Path = pattern + "/";
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_Path, ignored);
}

DataDirScope::DataDirScope() {
    if (const char* previous = std::getenv("TESMARIN_DATA_DIR")) {
        m_Previous = previous;
        // Tells an earlier empty value, restored as empty, from none, which is unset again.
        m_HadPrevious = true;
    }
    ::setenv("TESMARIN_DATA_DIR", m_Dir.Path().c_str(), 1);
}

DataDirScope::~DataDirScope() {
    if (m_HadPrevious)
        ::setenv("TESMARIN_DATA_DIR", m_Previous.c_str(), 1);
    else
        ::unsetenv("TESMARIN_DATA_DIR");
}

}  // namespace tsm::test
