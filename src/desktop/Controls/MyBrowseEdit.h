#pragma once
// An edit box with a browse button that opens the one-line text editor ("Edit")
// on the box's text instead of a file chooser; the edited text goes back into the
// box when the editor ends with OK.

#include <QLineEdit>
#include <functional>

class QAction;

class CMyBrowseEdit : public QLineEdit {
    Q_OBJECT
public:
    // Edits `text` in place; true on OK. The library dialogs install the program's editor.
    using TextEditor = std::function<bool(QWidget* parent, QString& text)>;
    static void SetTextEditor(TextEditor editor);

    explicit CMyBrowseEdit(QWidget* parent = nullptr);

    QAction* BrowseAction() const { return m_Browse; }
    void OnBrowse();

private:
    QAction* m_Browse;
};
