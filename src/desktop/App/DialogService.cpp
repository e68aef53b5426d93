/*
 * Gives callers one place to ask for dialogs. Instance() returns the installed service or, without
 * one, a built-in service that shows task dialogs and errors itself.
 */
#include "desktop/App/DialogService.h"

#include <QMessageBox>

#include "desktop/App/DesktopLog.h"
#include "desktop/App/TaskDialog.h"

namespace {
// A static inside a function is made at its first use, so it does not depend on the order in which
// other files' globals are set up.
std::unique_ptr<CDialogService>& Installed() {
    static std::unique_ptr<CDialogService> service;
    return service;
}
}  // namespace

CDialogService& CDialogService::Instance() {
    static CDialogService programService;
    return Installed() ? *Installed() : programService;
}

// Null brings the built-in service back. The previous service is destroyed here, so a reference
// from Instance() should not be kept across this call.
void CDialogService::Install(std::unique_ptr<CDialogService> service) { Installed() = std::move(service); }

int CDialogService::ShowTaskDialog(QWidget* parent, const TaskDialogSpec& spec) {
    CTaskDialog dialog(spec, parent);
    return dialog.Run();
}

void CDialogService::ShowError(QWidget* parent, const std::string& text) {
    QMessageBox box(QMessageBox::Critical, "Tesmarin Media", QString::fromStdString(text), QMessageBox::Ok, parent);
    // Plain text keeps a message that contains something like "<b>" from being read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// The built-in service opens nothing here: it logs the class and answers as if the user had
// cancelled.
int CDialogService::RunDialog(QWidget*, const std::string& dialogClass) {
    DESKTOP_LOG(WARNING, "DialogService", "CDialogService::RunDialog", "Dialog not available yet: %s",
                dialogClass.c_str());
    return TaskDialogSpec::kCancel;
}
