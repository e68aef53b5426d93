#pragma once
// The console copy of the log: each record as a line on a stream (standard error
// unless told otherwise).
//
// With a limit (bytes, 0: none) it writes at most that much in each hour, as a log
// file keeps within its limit: past it, one line says the copy is paused and the
// lines that follow are left out (the log files keep them), until the hour ends;
// the next line written says how many were left out. Hours are counted from the
// records' own times, so that no rate of logging passes the bound.

#include <chrono>
#include <cstdio>
#include <mutex>

#include "platform/runtime/Log.h"

namespace tsm::log {

class ConsoleHandler : public Handler {
public:
    static constexpr std::chrono::hours kPeriod{1};

    explicit ConsoleHandler(unsigned filter, long long limit = 0, std::FILE* out = stderr);
    void Log(const Record& record) override;

private:
    // Under the lock: true when the line may be written in the record's period.
    bool Admit(const Record& record, long long bytes);

    unsigned m_Filter;
    long long m_Limit;
    std::FILE* m_Out;
    std::mutex m_Lock;
    bool m_Started = false;
    std::chrono::system_clock::time_point m_PeriodStart;
    long long m_Written = 0;
    long long m_LeftOut = 0;
    bool m_Paused = false;
};

}  // namespace tsm::log
