#pragma once
// The toolbar's "Quick Filter" edit. Escape empties it; Delete (and the other
// editing keys) stay inside it, so the window's Delete shortcut never deletes
// library items while the user edits the filter.

#include <QLineEdit>

class CQuickFilterEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CQuickFilterEdit(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
