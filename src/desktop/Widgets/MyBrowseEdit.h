#pragma once
// An edit with a browse button at its right. The text edit's button opens the
// one-line editor on the control's own text member and takes it back after OK
// (the visible text is left alone); a chooser edit's button runs whatever the
// dialog connects to `Browse` (a folder chooser, say).
#include <QLineEdit>
#include <QString>

class QToolButton;

class CMyBrowseEdit : public QWidget {
    Q_OBJECT
public:
    enum Mode { kTextEditor, kChooser };
    explicit CMyBrowseEdit(QWidget* parent = nullptr, Mode mode = kTextEditor);

    QLineEdit* Edit() const { return m_Edit; }
    QToolButton* Button() const { return m_Button; }
    void SetButtonVisible(bool visible);
    // The text member the editor works on.
    const QString& Value() const { return m_Value; }
    void SetValue(const QString& value) { m_Value = value; }

signals:
    void Browse();

private:
    void OnButton();

    Mode m_Mode;
    QLineEdit* m_Edit;
    QToolButton* m_Button;
    QString m_Value;
};
