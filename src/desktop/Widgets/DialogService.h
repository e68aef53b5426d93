#pragma once
// Every question, notice, chooser and handed-on address of the program goes
// through the one service installed here: the program's service shows real
// windows; tests install one that answers from a script and records what was
// asked. The program's own dialogs are opened by their commands, class by class.

#include <memory>
#include <string>

#include "desktop/Widgets/TaskDialogContent.h"

class QUrl;
class QWidget;

class CDialogService {
public:
    virtual ~CDialogService() = default;

    static CDialogService& Instance();
    // Installs a service (tests); null brings back the program's own.
    static void Install(std::unique_ptr<CDialogService> service);

    // The id of the button chosen, or TaskDialogContent::kCancel.
    virtual int ShowTaskDialog(QWidget* parent, const TaskDialogContent& spec);
    // An error box (fixed English texts before the string table is in use).
    virtual void ShowError(QWidget* parent, const std::string& text);
    // The folder chooser (file-system folders only): the folder chosen, "" when cancelled.
    virtual std::string ChooseFolder(QWidget* parent, const std::string& caption);
    // The folder the next folder chooser opens at (the one chosen last time).
    void SetChooserStart(const std::string& folder) { m_ChooserStart = folder; }
    // Where the next folder chooser opens.
    std::string ChooserStartFolder() const;
    // A chosen folder ("" for a cancelled chooser, which changes nothing) is where the next chooser opens.
    void RememberChosenFolder(const std::string& folder) {
        if (!folder.empty()) m_LastFolder = folder;
    }
    // The chooser of a file to open, with a filter in Qt's form ("Images (*.png *.jpg)"):
    // the file chosen, "" when cancelled.
    virtual std::string ChooseOpenFile(QWidget* parent, const std::string& caption, const std::string& filter);
    // The chooser of a file to save to, proposing a name; it asks itself before
    // an existing file is replaced. The file chosen, "" when cancelled.
    virtual std::string ChooseSaveFile(QWidget* parent, const std::string& caption, const std::string& proposedName,
                                       const std::string& filter);
    // Hands a file (help page, licence text) or web address to the desktop.
    virtual void OpenUrl(const QUrl& url);
    // The help page of a topic beside the program: help/topic-<n>.html.
    void OpenHelpTopic(int topic);

protected:
    std::string m_ChooserStart;
    std::string m_LastFolder;
};
