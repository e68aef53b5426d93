#pragma once
// The small picture of a command id wherever it shows: toolbar buttons and the
// state buttons, which take the picture of each id they switch to.

#include <QIcon>

class QStyle;

class CCommandIcons {
public:
    // A stock picture of the style for the command; a neutral one for ids without their own.
    static QIcon Of(unsigned commandId, const QStyle* style);
};
