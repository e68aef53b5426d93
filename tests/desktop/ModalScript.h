#pragma once
// Steps for the modal dialogs a test's command opens, run as each one shows.
#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <functional>

#include "desktop/Dialogs/LibraryDialog.h"

namespace tsm::test {

// Acts on the modal dialogs as they open, one step per dialog, in order: each
// step sets what the user would and usually presses a button. A dialog still open
// after its step (a refused OK) gets the next step.
class ModalScript {
public:
    using Step = std::function<void(QWidget*)>;
    explicit ModalScript(std::deque<Step> steps) : m_Steps(std::move(steps)) {
        QObject::connect(&m_Timer, &QTimer::timeout, [this] { Poll(); });
        m_Timer.start(20);
    }
    bool Done() const { return m_Steps.empty(); }

private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || m_Steps.empty() || m_Busy) return;
        m_Busy = true;  // a step may open a nested modal loop
        Step step = std::move(m_Steps.front());
        m_Steps.pop_front();
        step(modal);
        m_Busy = false;
    }
    std::deque<Step> m_Steps;
    QTimer m_Timer;
    bool m_Busy = false;
};

inline void PressOK(QWidget* dialog) {
    static_cast<CLibraryDialog*>(dialog)->Buttons()->button(QDialogButtonBox::Ok)->click();
}

}  // namespace tsm::test
