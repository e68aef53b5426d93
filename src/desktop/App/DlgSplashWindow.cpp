/*
 * Paints the splash from texts held in members. The setters store the new text and call repaint(),
 * which draws at once instead of waiting for the event loop, so progress shows even while the
 * program is busy loading. The paint code works with fixed pixel positions and relies on the
 * window's fixed size.
 */
#include "desktop/App/DlgSplashWindow.h"

#include <QLinearGradient>
#include <QPainter>

#include "desktop/Base/Msg.h"
#include "platform/os/ProgramVersion.h"

namespace {
constexpr const char* kMakerNotice = "\u00A9 Quendral. All rights reserved.";
}

CDlgSplashWindow::CDlgSplashWindow()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_Status(QString::fromStdString(CMsg(437).Text())),
      m_Font("DejaVu Sans") {
    setObjectName("TesmarinMediaSplash");
    setFixedSize(kWidth, kHeight);
    m_Font.setPixelSize(10);
    m_BottomLine = QString::fromUtf8(kMakerNotice);
    const std::string version = tsm::os::GetProgramVersionText();
    // Without a version the bottom line is the notice alone.
    if (!version.empty())
        m_BottomLine +=
            QString("   %1: %2").arg(QString::fromStdString(CMsg(438).Text()), QString::fromStdString(version));
}

void CDlgSplashWindow::SetTexts(const QString& title, const QString& subtitle, const QString& status) {
    m_Title = title;
    m_Subtitle = subtitle;
    m_Status = status;
    repaint();
}

void CDlgSplashWindow::SetStatusText(const QString& status) {
    m_Status = status;
    // Qt clips the painting to this band, so the rest of the window keeps its pixels although
    // paintEvent runs in full.
    repaint(StatusBand());
}

void CDlgSplashWindow::SetProgress(const QString& title, const QString& subtitle, int percentage) {
    // The number shows from 1 to 99: 42 gives the loading text followed by "42%".
    const QString status = percentage <= 0 || percentage >= 100
                               ? QString()
                               : QString("%1 %2%").arg(QString::fromStdString(CMsg(437).Text())).arg(percentage);
    SetTexts(title, subtitle, status);
}

void CDlgSplashWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The product picture: the program's colours, drawn rather than shipped.
    QLinearGradient background(0, 0, 0, kHeight);
    background.setColorAt(0.0, QColor(18, 70, 120));
    background.setColorAt(0.88, QColor(6, 32, 62));
    // Two stops this close make a hard edge: 0.88 and 0.885 of 265 pixels are about 233 and 234.5,
    // dark above and light below.
    background.setColorAt(0.885, QColor(200, 212, 224));
    background.setColorAt(1.0, QColor(226, 232, 240));
    painter.fillRect(rect(), background);
    painter.setPen(QColor(240, 240, 240));
    QFont heading("DejaVu Sans");
    heading.setPixelSize(30);
    heading.setBold(true);
    painter.setFont(heading);
    painter.drawText(QRect(8, 60, kWidth - 16, 60), Qt::AlignLeft | Qt::AlignVCenter, "Tesmarin Media");

    painter.setFont(m_Font);
    const auto drawInBand = [&](int top, const QString& text) {
        // A QRect made from two points includes both, so the band covers x from 8 to 289.
        const QRect band(QPoint(8, top), QPoint(289, 229));
        // Saved and restored around the clip, which would otherwise still apply to the bottom line
        // and hide it.
        painter.save();
        // Texts longer than the band stop at its right edge.
        painter.setClipRect(band);
        painter.drawText(band, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
        painter.restore();
    };
    drawInBand(180, m_Title);
    drawInBand(193, m_Subtitle);
    // The top must match that of StatusBand(), or SetStatusText would repaint the wrong strip. The
    // three lines are 13 pixels apart for a 10 pixel font.
    drawInBand(206, m_Status);

    // A dark pen, since this line lies on the light part of the background.
    painter.setPen(QColor(0, 35, 69));
    painter.drawText(QRect(QPoint(8, 252), QPoint(kWidth - 1, kHeight - 1)), Qt::AlignLeft | Qt::AlignBottom,
                     m_BottomLine);
}
