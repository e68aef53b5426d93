#pragma once
// What the user is asked when the control point cannot bind a search port: a
// warning over the main window that only its two command links end.

class QWidget;

namespace tsm::desktop {

// CDBCtrlPoint::kRetrySamePort or CDBCtrlPoint::kTryAnotherPort.
int AskAboutSearchPort(QWidget* owner, int port);

}  // namespace tsm::desktop
