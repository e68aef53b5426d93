#pragma once
// What the application object started and stopped, in order, as lines
// ("start <piece>", "failed <piece>", "stop <piece>").
#include <string>
#include <vector>

#include "desktop/App/PieceObserver.h"

namespace tsm::test {

class PieceJournal : public IPieceObserver {
public:
    void Starting(const std::string& piece) override { m_Lines.push_back("start " + piece); }
    void Failed(const std::string& piece) override { m_Lines.push_back("failed " + piece); }
    void Stopping(const std::string& piece) override { m_Lines.push_back("stop " + piece); }

    // The pieces of the lines that begin with the prefix, in order.
    std::vector<std::string> Lines(const std::string& prefix) const {
        std::vector<std::string> lines;
        for (const std::string& line : m_Lines)
            if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
        return lines;
    }

private:
    std::vector<std::string> m_Lines;
};

}  // namespace tsm::test
