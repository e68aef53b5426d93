#pragma once
// The visible splash: a frameless 500 x 265 window with the product picture, a
// title, a subtitle and a status line in a band that ends at x = 290, and a
// bottom line with the maker's notice and the version.

#include <QFont>
#include <QString>
#include <QWidget>

class CDlgSplashWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 500;
    static constexpr int kHeight = 265;
    // The band of the status line, repainted alone when only the status changes.
    static QRect StatusBand() { return QRect(QPoint(8, 206), QPoint(289, 229)); }

    CDlgSplashWindow();

    void SetTexts(const QString& title, const QString& subtitle, const QString& status);
    void SetStatusText(const QString& status);
    // "%s %d%%" with "Loading..." and the percentage; empty at 0 or less and at 100.
    void SetProgress(const QString& title, const QString& subtitle, int percentage);

    const QString& Title() const { return m_Title; }
    const QString& Subtitle() const { return m_Subtitle; }
    const QString& Status() const { return m_Status; }
    const QString& BottomLine() const { return m_BottomLine; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_Title;
    QString m_Subtitle;
    QString m_Status;
    QString m_BottomLine;
    QFont m_Font;
};
