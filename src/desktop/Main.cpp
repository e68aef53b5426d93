// TesmarinMedia: the application object's start-up, Qt's event loop, its end.
#include <QApplication>

#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/MainFrame/MainFrame.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setOrganizationName("Quendral");
    QApplication::setApplicationName("Tesmarin Media");
    CTesmarinMediaApp app(CMainFrame::Factory());
    if (!app.InitInstance()) {
        app.ExitInstance();
        return 1;
    }
    // A second instance leaves here, before the event loop and without StopAll or ExitInstance.
    if (app.IsSecondInstance()) return 0;
    QApplication::exec();
    // Closing the main window may already have run StopAll, so it has to bear a second call.
    app.StopAll();
    return app.ExitInstance();
}
