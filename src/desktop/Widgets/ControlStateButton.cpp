/*
 * Keeps an action's command id, texts and picture in step with a state. Subclasses call Show with
 * an id and a caption; Retranslate repeats only the text part for the pair last shown.
 */
#include "desktop/Widgets/ControlStateButton.h"

#include <QAction>
#include <QApplication>
#include <QToolBar>

#include "desktop/Base/CommandIcons.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/StringTable.h"

CControlStateButton::CControlStateButton(QAction* action) : m_Action(action) {}

bool CControlStateButton::Show(unsigned commandId, unsigned captionId) {
    // m_Command starts at 0, so the first Show of a nonzero id counts as a change.
    const bool changed = commandId != m_Command;
    m_Command = commandId;
    m_Caption = captionId;
    // The id and caption are recorded even when the action is gone, so Command() and the return
    // value stay right.
    if (!m_Action) return changed;
    m_Action->setData(commandId);
    ApplyTexts();
    if (changed) {
        m_Action->setIcon(CCommandIcons::Of(commandId, QApplication::style()));
        ++m_Relayouts;
        for (QObject* holder : m_Action->associatedObjects())
            if (auto* bar = qobject_cast<QToolBar*>(holder)) bar->updateGeometry();
    }
    return changed;
}

void CControlStateButton::Retranslate() {
    if (m_Action && m_Command != 0) ApplyTexts();
}

void CControlStateButton::ApplyTexts() {
    m_Action->setText(QString::fromStdString(CMsg(m_Caption).Text()));
    // A language switch shows the caption of the state, not the menu's first text.
    m_Action->setProperty("textId", m_Caption);
    // A prompt holds two parts split by a line break: "Stops it\nStop" gives the status tip "Stops
    // it" and the tooltip "Stop". Without a break the tooltip is the caption.
    const std::optional<std::string> prompt = CStringTable::Instance().Find(m_Command);
    const QString text = prompt ? QString::fromStdString(*prompt) : QString();
    m_Action->setStatusTip(text.section('\n', 0, 0));
    m_Action->setToolTip(text.contains('\n') ? text.section('\n', 1, 1) : m_Action->text());
}
