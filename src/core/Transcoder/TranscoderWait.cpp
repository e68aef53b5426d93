// Holding a request until the encoder has written enough to start serving.

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/Devices/Device.h"
#include "core/Records/DBFuncsItemTypes.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Transcoder/Transcoder.h"
#include "core/Transcoder/TranscoderLog.h"

namespace {

const char* const kWaitForFile = "CTranscoder::WaitForFile";

// Guards `s_Times`, so that a reader gets the values of one SetWaitTimes call and not a mix of
// two.
std::mutex s_TimesLock;
CTranscoder::WaitTimes s_Times;
std::atomic<bool> s_WaitsCancelled{false};

CTranscoder::WaitTimes Times() {
    std::lock_guard<std::mutex> guard(s_TimesLock);
    return s_Times;
}

}  // namespace

void CTranscoder::SetWaitTimes(WaitTimes times) {
    std::lock_guard<std::mutex> guard(s_TimesLock);
    s_Times = times;
}

// The flag stays set until it is cleared, so waits that begin later return at once too.
void CTranscoder::SetWaitsCancelled(bool cancelled) { s_WaitsCancelled = cancelled; }

// Returns when the file has reached the device's minimum size, when the time is up or when waits
// are cancelled. The caller is not told which of these it was.
void CTranscoder::WaitForFile(const std::string& path, const CDBDevice& device) {
    const auto start = std::chrono::steady_clock::now();
    // Copied once, so a change of the times does not affect a wait already under way.
    const WaitTimes times = Times();
    // A renderer without a profile gets the defaults of every profile.
    static const CDevice defaults;
    const CDevice* definition = device.GetDefinition() ? device.GetDefinition() : &defaults;
    // Seconds to milliseconds, the unit of `elapsed`: 5 becomes 5000.
    const long long waitTime = static_cast<long long>(definition->waitseconds) * 1000;
    const long long minimumSize = definition->waitbytes;
    while (!s_WaitsCancelled) {
        bool exists = false;
        const long long size = CDBFuncsItemTypes::GetFileSize(path, exists);
        if (size >= minimumSize) break;
        const long long elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (elapsed > waitTime) {
            // After the device's time a file with some content is served even if it is below the
            // minimum. An empty one is given until NothingWritten: with 5 seconds and a
            // NothingWritten of 30000, it is held for just over 30 seconds.
            if (size != 0) break;
            TRANSCODER_LOG(FINE, kWaitForFile, "File not written to disk yet, waiting some more: %s", path.c_str());
            if (elapsed > times.NothingWritten) break;
        }
        TRANSCODER_LOG(FINE, kWaitForFile, "Waiting for file %s, size: %lld, time: %ld", path.c_str(), size,
                       static_cast<long>(elapsed));
        // Cancelling is noticed at the next turn of the loop, so it can take about one Poll
        // interval.
        std::this_thread::sleep_for(std::chrono::milliseconds(times.Poll));
    }
}
