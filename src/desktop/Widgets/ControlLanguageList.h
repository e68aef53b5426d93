#pragma once
// View > Language: one entry per interface language found when the popup opens
// (28416 + i), the language in use checked, with its name as tooltip.

#include <cstdint>

#include "desktop/Widgets/ControlList.h"

class CControlLanguageList : public CControlList {
public:
    static constexpr unsigned kFirst = 28416;
    static constexpr unsigned kLast = 28670;

    using Languages = std::function<std::vector<uint16_t>()>;
    using Current = std::function<uint16_t()>;

    CControlLanguageList(QMenu* menu, QAction* placeholder, Languages languages, Current current, Run run);

protected:
    void AddEntries() override;

private:
    Languages m_Languages;
    Current m_Current;
};
