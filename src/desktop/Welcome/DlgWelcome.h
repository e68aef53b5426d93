#pragma once
// The welcome dialog of the first run: the user's media folders proposed as a
// first library, a list to add to or remove from, and whether to start the
// server at once and to look at the file-processing options first. It only
// collects the answers; the main window acts on them.
#include <vector>

#include "desktop/Dialogs/LibraryDialog.h"
#include "desktop/Welcome/WelcomeFolders.h"

class QCheckBox;
class QListWidget;
class QPushButton;

class CDlgWelcome : public CLibraryDialog {
    Q_OBJECT
public:
    static constexpr int kHelpTopic = 30;
    explicit CDlgWelcome(QWidget* parent = nullptr);

    // Adds a line of a kind (0 for a folder the user named) and makes it current.
    void AddLine(long long kind, const std::string& path);

    // The answers after OK.
    const std::vector<CPredefinedFolders>& Entries() const { return m_Entries; }
    bool StartServer() const { return m_StartServer; }
    bool ConfigureProcessing() const { return m_Configure; }
    bool ConfigureAdvanced() const { return m_ConfigureAdvanced; }

    QListWidget* FolderList() const { return m_List; }
    QCheckBox* StartServerBox() const { return m_StartBox; }
    QCheckBox* ConfigureBox() const { return m_ConfigureBox; }
    QCheckBox* AdvancedBox() const { return m_AdvancedBox; }
    QPushButton* AddButton() const { return m_Add; }
    QPushButton* RemoveButton() const { return m_Remove; }

protected:
    bool OnOK() override;

private:
    void OnAdd();

    QListWidget* m_List;
    QPushButton* m_Add;
    QPushButton* m_Remove;
    QCheckBox* m_StartBox;
    QCheckBox* m_ConfigureBox;
    QCheckBox* m_AdvancedBox;
    std::vector<CPredefinedFolders> m_Entries;
    bool m_StartServer = true;
    bool m_Configure = false;
    bool m_ConfigureAdvanced = false;
};
