#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace tsm::test {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tsmtest-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_Path = pattern + "/";
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_Path, ignored);
}

DataDirScope::DataDirScope() { ::setenv("TESMARIN_DATA_DIR", m_Dir.Path().c_str(), 1); }

DataDirScope::~DataDirScope() { ::unsetenv("TESMARIN_DATA_DIR"); }

}  // namespace tsm::test
