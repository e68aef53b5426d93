#pragma once
// Starting the program on a fresh data folder is a first run: its welcome dialog
// is declined while this lives and is enabled, so a test's own steps never meet it.
// It counts the dialogs it declined: a later run shows none.
#include <QApplication>
#include <QTimer>

#include "desktop/Welcome/DlgWelcome.h"

namespace tsm::test {

class WelcomeDecliner {
public:
    WelcomeDecliner() {
        QObject::connect(&m_Timer, &QTimer::timeout, [this] {
            auto* welcome = qobject_cast<CDlgWelcome*>(QApplication::activeModalWidget());
            if (!welcome || !enabled) return;
            welcome->reject();
            ++declined;
        });
        m_Timer.start(20);
    }
    bool enabled = true;
    int declined = 0;

private:
    QTimer m_Timer;
};

}  // namespace tsm::test
