/*
 * Lays out a fixed picture box beside a word-wrapped label, and fills the label by escaping both
 * texts, placing them in markup and converting that for display.
 */
#include "desktop/Dialogs/DialogHeader.h"

#include <QHBoxLayout>
#include <QLabel>

#include "desktop/Markup/MarkupToHtml.h"
#include "desktop/Widgets/AlphaPic.h"

namespace {
// A title such as R&B reaches the markup with its ampersand as an entity, so it is read as text
// and not as syntax.
std::string Escaped(const std::string& text) { return QString::fromStdString(text).toHtmlEscaped().toStdString(); }
}  // namespace

CDialogHeader::CDialogHeader(QWidget* parent)
    : QWidget(parent), m_Picture(new CAlphaPic(this)), m_Text(new QLabel(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_Picture->setFixedSize(48, 48);
    layout->addWidget(m_Picture, 0, Qt::AlignTop);
    m_Text->setTextFormat(Qt::RichText);
    m_Text->setWordWrap(true);
    m_Text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Stretch 1 against the picture's 0 gives the label the spare width.
    layout->addWidget(m_Text, 1);
}

std::string CDialogHeader::Markup(const std::string& title, const std::string& explanation) {
    return "<StackPanel><TextBlock FontWeight='Bold'>" + Escaped(title) +
           "</TextBlock><TextBlock TextWrapping='Wrap'>" + Escaped(explanation) + "</TextBlock></StackPanel>";
}

void CDialogHeader::SetTexts(const std::string& title, const std::string& explanation) {
    m_Text->setText(CMarkupToHtml::Convert(Markup(title, explanation)));
}
