#pragma once
// View > Language: one entry per interface language found when the popup opens
// (kFirst + i), the language in use checked, with its name as tooltip.

#include <cstdint>

#include "desktop/Base/CommandIds.h"
#include "desktop/Widgets/ControlList.h"

class CControlLanguageList : public CControlList {
public:
    static constexpr unsigned kFirst = CommandId::kFirstLanguage;
    static constexpr unsigned kLast = CommandId::kLastLanguage;

    using Languages = std::function<std::vector<uint16_t>()>;
    using Current = std::function<uint16_t()>;

    CControlLanguageList(QMenu* menu, QAction* placeholder, Languages languages, Current current, Run run);

protected:
    void AddEntries() override;

private:
    Languages m_Languages;
    Current m_Current;
};
