#pragma once
// One page of the options sheet. The sheet makes a page's window when the page is
// first shown (OnInitDialog), asks it before another page shows or OK closes the
// sheet (OnKillActive), and lets each page shown at least once apply its values on
// OK (OnOK), in page order. A page without values of its own keeps the defaults.
#include <QWidget>
#include <string>

#include "desktop/Dialogs/OkResult.h"

class CPSOptions;

class COptionsPage : public QWidget {
    Q_OBJECT
public:
    explicit COptionsPage(CPSOptions* sheet);

    virtual void OnInitDialog() {}
    virtual void OnSetActive() {}
    virtual tsm::dialogs::OkResult OnKillActive() { return tsm::dialogs::OkResult::Accepted(); }
    virtual void OnOK() {}
    // The header's text while the page shows.
    virtual std::string Explanation() const { return {}; }

protected:
    CPSOptions* Sheet() const { return m_Sheet; }

private:
    CPSOptions* m_Sheet;
};
