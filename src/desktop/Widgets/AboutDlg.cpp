/*
 * Assembles the dialog from a painted logo, two rich-text labels and a button row. UpperText and
 * LowerText build the markup as static functions that need no dialog, and the constructor places
 * it. The program folder is kept because LicenceFile works out its path only when a licence button
 * is clicked.
 */
#include "desktop/Widgets/AboutDlg.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "desktop/Base/Msg.h"
#include "desktop/Base/MsgText.h"
#include "desktop/Base/Profile.h"
#include "desktop/Base/ShippedFiles.h"
#include "desktop/Widgets/DialogService.h"

namespace {

using tsm::desktop::EscapedText;

// The program's logo, drawn rather than shipped as an image.
QPixmap Logo() {
    QPixmap logo(290, 78);
    // A new pixmap's contents are undefined, so it is cleared before anything is painted; the
    // dialog's background then shows around the shapes.
    logo.fill(Qt::transparent);
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, 78);
    gradient.setColorAt(0, QColor(0x4f, 0x81, 0xbd));
    gradient.setColorAt(1, QColor(0x36, 0x5f, 0x91));
    painter.setBrush(gradient);
    // Without this the default pen would outline the square and the triangle.
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(2, 2, 74, 74), 14, 14);
    painter.setBrush(Qt::white);
    // The triangle's tip lies halfway between its two left corners: (22 + 56) / 2 = 39.
    const QPointF play[] = {{28, 22}, {28, 56}, {56, 39}};
    painter.drawPolygon(play, 3);
    QFont font = painter.font();
    font.setPixelSize(26);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(0x36, 0x5f, 0x91));
    // Both text rows start at x = 86, ten pixels right of the square's edge at 76, and end at the
    // pixmap's width, 86 + 204 = 290.
    painter.drawText(QRect(86, 8, 204, 34), Qt::AlignLeft | Qt::AlignVCenter, "Tesmarin");
    painter.setPen(QColor(0x88, 0x88, 0x88));
    painter.drawText(QRect(86, 40, 204, 34), Qt::AlignLeft | Qt::AlignVCenter, "Media");
    return logo;
}

}  // namespace

QString CAboutDlg::UpperText(const std::string& version) {
    if (version.empty()) return {};
    // The version is escaped because the label reads this as markup; a "<" in it would otherwise
    // be taken for a tag.
    return "Tesmarin Media (tm)<br>" + EscapedText(438) + ": <b>" + QString::fromStdString(version).toHtmlEscaped() +
           "</b>";
}

QString CAboutDlg::LowerText(const QString& siteAddress) {
    QString text = EscapedText(40113);
    if (!siteAddress.isEmpty()) text += " <b>" + siteAddress.toHtmlEscaped() + "</b>";
    text += "<br><br><i>" + EscapedText(482) + "</i><br>";
    // What this program really uses, each with its licence.
    const std::pair<const char*, const char*> components[] = {
        {"Qt", "LGPLv3"},      {"FFmpeg", "LGPL and GPL"},  {"TagLib", "LGPL"},
        {"FreeImage", "FIPL"}, {"SQLite", "public domain"}, {"jansson", "MIT"},
    };
    // Collected first and joined at the end, so a comma stands only between two components.
    QStringList parts;
    for (const auto& [name, licence] : components)
        parts << QString("%1 <span style='color:#AAAAAA'>(%2)</span>").arg(name, licence);
    return text + parts.join(", ");
}

CAboutDlg::CAboutDlg(const std::string& version, const QString& programFolder, QWidget* parent)
    : QDialog(parent), m_ProgramFolder(programFolder) {
    setObjectName("101");
    setWindowTitle(QString::fromStdString(CMsg(40112).Text()));
    auto* picture = new QLabel(this);
    picture->setObjectName("1040");
    picture->setPixmap(Logo());
    auto* upper = new QLabel(UpperText(version), this);
    upper->setObjectName("1042");
    upper->setTextFormat(Qt::RichText);
    // Without a configured address the default "" makes LowerText leave out the bold part.
    auto* lower = new QLabel(LowerText(tsm::desktop::profile::GetString("Settings", "siteAddress", "")), this);
    lower->setObjectName("1043");
    lower->setTextFormat(Qt::RichText);
    lower->setWordWrap(true);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    const std::pair<int, const char*> licences[] = {{kGplButton, "GPL"}, {kLgplButton, "LGPL"}, {kFiplButton, "FIPL"}};
    for (const auto& [id, caption] : licences) {
        // ActionRole buttons trigger neither accepted nor rejected, so opening a licence text
        // leaves the dialog open.
        QPushButton* button = buttons->addButton(caption, QDialogButtonBox::ActionRole);
        button->setObjectName(QString::number(id));
        // The id is copied into the lambda, which runs long after the loop has ended. The
        // init-capture is there because C++17 does not allow a structured binding to be captured
        // by its plain name.
        connect(button, &QPushButton::clicked, this,
                [this, id = id] { CDialogService::Instance().OpenUrl(QUrl::fromLocalFile(LicenceFile(id))); });
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addWidget(upper, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(line);
    layout->addWidget(lower);
    layout->addWidget(buttons);
    setMinimumWidth(560);
}

QString CAboutDlg::LicenceFile(int buttonId) const {
    // Any id other than the GPL and LGPL ones falls through to the FIPL text.
    const char* name = buttonId == kGplButton    ? "LICENSE.GPLv3.txt"
                       : buttonId == kLgplButton ? "LICENSE.LGPLv2.1.txt"
                                                 : "LICENSE.FIPL.txt";
    // The name is appended without a separator, so the folder must already end in one.
    return QString::fromStdString(CShippedFiles::LicenceFolder(m_ProgramFolder.toStdString())) + name;
}
