#pragma once
// The base of the dialogs whose controls follow the dialog's size: their layouts
// stretch the controls, the first layout is the smallest size, a size grip shows
// only on a resizable dialog, and each dialog keeps its last placement under a key
// of its own ("Tesmarin_WindowPlacement" in that group of the settings).

#include <QDialog>
#include <QString>

#include "desktop/Base/WindowPlacement.h"

class CMyXTResizeDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kPlacementEntry = WindowPlacement::kDialogEntry;

    explicit CMyXTResizeDialog(QWidget* parent = nullptr, bool resizable = true);

    // Derived dialogs call it once their layout is set, then AutoLoadPlacement.
    virtual void OnInitDialog();
    // Keeps the key for saving and restores the placement stored under it.
    bool AutoLoadPlacement(const QString& key, bool rectangleOnly = false);
    // Only a value of exactly 44 bytes is applied; any other leaves the window as it is.
    bool LoadPlacement(const QString& section, bool rectangleOnly);
    bool SavePlacement(const QString& section);

    bool IsResizable() const { return m_Resizable; }

    void done(int result) override;

private:
    bool m_Resizable;
    QString m_Key;
};
