#pragma once
// A list entry of a menu: a hidden placeholder that, each time its popup opens,
// replaces the entries it made before by those of the moment (renderers,
// languages, rating names). The entries run their commands through `run`. The
// list belongs to its menu and ends with it.

#include <QAction>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class QMenu;

class CControlList : public QObject {
public:
    using Run = std::function<void(unsigned commandId)>;

    CControlList(QMenu* menu, QAction* placeholder, Run run);

    QMenu* Menu() const;
    // Lists the entries of the moment now (the popup's opening does it, too).
    void Rebuild();

protected:
    virtual void AddEntries() = 0;
    // An entry at the end of the popup; a disabled one runs nothing. Its text is
    // shown as given, so callers double a "&" that is no mnemonic.
    QAction* AddEntry(const QString& text, unsigned commandId, bool enabled = true);
    // An entry made elsewhere (a command's own), at the end of the popup.
    void AddMadeEntry(QAction* entry);

private:
    QPointer<QAction> m_Placeholder;
    Run m_Run;
    std::vector<QPointer<QAction>> m_Entries;
};
