#pragma once
// A task dialog: main instruction, content, command links ("text\nnote") or plain
// buttons with their ids, Cancel (id 2) beside the answers of a question that may
// be cancelled, a default button, an icon and a footer. Escape and the close box end
// only a dialog that may be cancelled. Every text is plain text.

#include <QDialog>
#include <map>

#include "desktop/Widgets/TaskDialogContent.h"

class QAbstractButton;

class CTaskDialog : public QDialog {
    Q_OBJECT
public:
    explicit CTaskDialog(const TaskDialogContent& spec, QWidget* parent = nullptr);
    // Runs modally; the chosen id, Cancel when closed.
    int Run();
    QAbstractButton* Button(int id) const;

protected:
    void reject() override;

private:
    std::map<int, QAbstractButton*> m_Buttons;
    int m_Chosen = TaskDialogContent::kCancel;
    bool m_Cancellable = true;
};
