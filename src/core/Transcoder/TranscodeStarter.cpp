/*
 * Keeps the process's starter behind a mutex; Get returns a shared copy, so a starter in use
 * outlives its replacement by Set.
 */
#include "core/Transcoder/TranscodeStarter.h"

#include <mutex>

namespace {

std::mutex s_StartLock;
std::shared_ptr<CTranscodeStarter> s_Starter;

}  // namespace

std::shared_ptr<CTranscodeStarter> CTranscodeStarter::Get() {
    std::lock_guard<std::mutex> guard(s_StartLock);
    return s_Starter;
}

void CTranscodeStarter::Set(std::shared_ptr<CTranscodeStarter> starter) {
    std::lock_guard<std::mutex> guard(s_StartLock);
    s_Starter = std::move(starter);
}
