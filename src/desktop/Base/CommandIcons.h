#pragma once
// The small picture of a command id wherever it shows: every entry of a command
// (menus, toolbar buttons, context menus) takes it from the command, which is given
// it as it is made; the state buttons take the picture of each id they switch to.

#include <QIcon>

class QStyle;

class CCommandIcons {
public:
    // The command's own stock picture of the application's style; a null icon for a
    // command without one (and before there is an application with a style).
    static QIcon Own(unsigned commandId);
    // The command's own picture, a neutral one for ids without their own.
    static QIcon Of(unsigned commandId, const QStyle* style);
};
