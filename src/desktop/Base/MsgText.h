#pragma once
// A text of the string table as the widgets take it.

#include <QString>

#include "desktop/Base/Msg.h"

namespace tsm::desktop {
inline QString Text(unsigned id) { return QString::fromStdString(CMsg(id).Text()); }
// The same, to go into rich text.
inline QString EscapedText(unsigned id) { return Text(id).toHtmlEscaped(); }
}  // namespace tsm::desktop
