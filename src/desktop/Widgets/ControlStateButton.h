#pragma once
// A command-bar entry that switches its own command to follow a state: on each
// switch it takes the command id, the caption, the status-bar prompt and tooltip
// of the new id, and the new id's picture; the bars it stands on are laid out
// again only when the id really changed. The entry runs whatever command it shows.
// It drives a QAction it does not own (the menu or toolbar owns it).

#include <QAction>
#include <QPointer>

class CControlStateButton {
public:
    explicit CControlStateButton(QAction* action);
    virtual ~CControlStateButton() = default;

    QAction* Action() const { return m_Action; }
    unsigned Command() const { return m_Command; }
    // How often the bars were asked to lay out again.
    int Relayouts() const { return m_Relayouts; }
    // The texts again in the current language (after a language switch).
    void Retranslate();

protected:
    // True when the command id differs from the one shown before.
    bool Show(unsigned commandId, unsigned captionId);

private:
    void ApplyTexts();

    QPointer<QAction> m_Action;
    unsigned m_Command = 0;
    unsigned m_Caption = 0;
    int m_Relayouts = 0;
};
