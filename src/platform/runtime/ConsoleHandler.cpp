/*
 * Formats each record before taking the lock, then lets Admit decide by the hour's byte count
 * whether the line is written. Admit writes the pause and resume notes itself under the same lock,
 * so they stay in order with the lines.
 */
#include "platform/runtime/ConsoleHandler.h"

#include <string>

namespace tsm::log {

ConsoleHandler::ConsoleHandler(unsigned filter, long long limit, std::FILE* out)
    : m_Filter(filter), m_Limit(limit), m_Out(out) {}

void ConsoleHandler::Log(const Record& record) {
    std::string line = FormatLine(record, m_Filter);
    line += '\n';
    std::lock_guard<std::mutex> guard(m_Lock);
    if (!Admit(record, static_cast<long long>(line.size()))) return;
    std::fwrite(line.data(), 1, line.size(), m_Out);
}

bool ConsoleHandler::Admit(const Record& record, long long bytes) {
    if (m_Limit <= 0) return true;
    // A clock set back starts a period too: the bound holds either way.
    if (!m_Started || record.time < m_PeriodStart || record.time - m_PeriodStart >= kPeriod) {
        if (m_LeftOut > 0) {
            const std::string note = "[console copy of the log resumed: " + std::to_string(m_LeftOut) +
                                     " lines were left out; the log files hold them]\n";
            std::fwrite(note.data(), 1, note.size(), m_Out);
        }
        m_Started = true;
        m_PeriodStart = record.time;
        m_Written = 0;
        m_LeftOut = 0;
        m_Paused = false;
    }
    // With a limit of 1000 and 950 written, an 80-byte line would make 1030 and pauses the copy; a
    // 20-byte line after it is left out too, though it would fit.
    if (!m_Paused && m_Written + bytes <= m_Limit) {
        m_Written += bytes;
        return true;
    }
    if (!m_Paused) {
        m_Paused = true;
        const std::string note = "[console copy of the log paused: " + std::to_string(m_Limit) +
                                 " bytes written within the hour; the log files go on]\n";
        std::fwrite(note.data(), 1, note.size(), m_Out);
    }
    // The line that caused the pause is counted as well.
    ++m_LeftOut;
    return false;
}

}  // namespace tsm::log
