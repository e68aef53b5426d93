/*
 * Shows the program's message boxes, file choosers and help pages behind one replaceable service.
 * Callers reach it through Instance, which prefers an installed service over the built-in one. The
 * folder chooser keeps a small memory between calls; the file choosers neither read nor change it.
 */
#include "desktop/Widgets/DialogService.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>
#include <cerrno>

#include "desktop/Base/DesktopLog.h"
#include "desktop/Base/ShippedFiles.h"
#include "desktop/Widgets/TaskDialog.h"

namespace {
constexpr const char* kDialogServiceSource = "DialogService";

// A function-local static is built on first use, so the holder is ready even when called during
// static initialisation.
std::unique_ptr<CDialogService>& Installed() {
    static std::unique_ptr<CDialogService> service;
    return service;
}
}  // namespace

CDialogService& CDialogService::Instance() {
    static CDialogService programService;
    return Installed() ? *Installed() : programService;
}

// The service installed before is destroyed here, so a reference obtained from Instance must not
// be kept across this call.
void CDialogService::Install(std::unique_ptr<CDialogService> service) { Installed() = std::move(service); }

int CDialogService::ShowTaskDialog(QWidget* parent, const TaskDialogContent& spec) {
    CTaskDialog dialog(spec, parent);
    return dialog.Run();
}

void CDialogService::ShowError(QWidget* parent, const std::string& text) {
    QMessageBox box(QMessageBox::Critical, "Tesmarin Media", QString::fromStdString(text), QMessageBox::Ok, parent);
    // Keeps Qt from reading markup in the text: a "<b>" in a message is shown as typed.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Example: with m_ChooserStart "/a" and m_LastFolder "/b" the chooser opens at "/a"; the next one,
// if the first was cancelled, opens at "/b".
std::string CDialogService::ChooserStartFolder() const {
    // Never the program's working folder: the folder given for this chooser, else
    // the last one chosen, else the user's home.
    if (!m_ChooserStart.empty()) return m_ChooserStart;
    if (!m_LastFolder.empty()) return m_LastFolder;
    return QDir::homePath().toStdString();
}

std::string CDialogService::ChooseFolder(QWidget* parent, const std::string& caption) {
    const QString start = QString::fromStdString(ChooserStartFolder());
    // The given start folder serves one chooser only and is used up even when the user cancels. It
    // must be cleared after ChooserStartFolder has read it.
    m_ChooserStart.clear();
    const std::string chosen =
        QFileDialog::getExistingDirectory(parent, QString::fromStdString(caption), start, QFileDialog::ShowDirsOnly)
            .toStdString();
    RememberChosenFolder(chosen);
    return chosen;
}

std::string CDialogService::ChooseOpenFile(QWidget* parent, const std::string& caption, const std::string& filter) {
    return QFileDialog::getOpenFileName(parent, QString::fromStdString(caption), QString(),
                                        QString::fromStdString(filter))
        .toStdString();
}

std::string CDialogService::ChooseSaveFile(QWidget* parent, const std::string& caption, const std::string& proposedName,
                                           const std::string& filter) {
    // Qt's save dialog asks before replacing a file unless told not to.
    return QFileDialog::getSaveFileName(parent, QString::fromStdString(caption), QString::fromStdString(proposedName),
                                        QString::fromStdString(filter))
        .toStdString();
}

// openUrl reports only success or failure, so the logged number is always ENOENT, whatever the
// cause.
void CDialogService::OpenUrl(const QUrl& url) {
    // Without a browser or file opener on this desktop the click does nothing the
    // user can see: the log is the one place that says so.
    if (!QDesktopServices::openUrl(url))
        DESKTOP_LOG(SEVERE, kDialogServiceSource, "CDialogService::OpenUrl", "Execution error: %ld",
                    static_cast<long>(ENOENT));
}

// The page name is appended directly to the folder text, so HelpFolder has to supply the trailing
// separator; topic 12 becomes "topic-12.html". Going through the virtual OpenUrl lets an installed
// service catch help requests too.
void CDialogService::OpenHelpTopic(int topic) {
    const std::string folder = CShippedFiles::HelpFolder(QCoreApplication::applicationDirPath().toStdString());
    OpenUrl(QUrl::fromLocalFile(QString::fromStdString(folder) + QString("topic-%1.html").arg(topic)));
}
