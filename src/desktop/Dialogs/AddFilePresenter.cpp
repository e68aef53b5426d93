/*
 * Turns the entered path into a new record in the caller's list.
 */
#include "desktop/Dialogs/AddFilePresenter.h"

#include <filesystem>

#include "core/Records/DBItemFile.h"

using tsm::dialogs::OkResult;

namespace {
constexpr unsigned kNoSuchFile = 285;
}

OkResult CAddFilePresenter::OnOK() {
    if (m_Path.empty()) return OkResult::Accepted();
    std::error_code error;
    // With an error code exists() does not throw; a check that fails counts as a missing path.
    if (!std::filesystem::exists(m_Path, error)) return OkResult::Refused(kNoSuchFile);
    auto file = std::make_unique<CDBItemFile>();
    file->Path = m_Path;
    m_Files->push_back(std::move(file));
    return OkResult::Accepted();
}
