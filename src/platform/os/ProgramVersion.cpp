/*
 * Hands out the version text compiled in, or an override while one is set, as a copy made under
 * one lock.
 */
#include "platform/os/ProgramVersion.h"

#include <mutex>

#include "platform/runtime/StringUtil.h"

#ifndef TSM_PROGRAM_VERSION
#error "TSM_PROGRAM_VERSION comes from the build"
#endif

namespace tsm::os {

namespace {

std::mutex s_Lock;
std::optional<std::string> s_Override;

}  // namespace

std::string GetProgramVersionText() {
    std::lock_guard<std::mutex> guard(s_Lock);
    return s_Override ? *s_Override : std::string(TSM_PROGRAM_VERSION);
}

std::string GetProgramFileVersion() {
    std::string version = GetProgramVersionText();
    // Comma with space goes first: after a bare comma pass, "2, 5" would be "2. 5" and keep its
    // space.
    tsm::str::Replace(version, ", ", ".");
    tsm::str::Replace(version, ",", ".");
    return version;
}

void SetProgramVersionTextForTesting(std::optional<std::string> text) {
    std::lock_guard<std::mutex> guard(s_Lock);
    s_Override = std::move(text);
}

}  // namespace tsm::os
