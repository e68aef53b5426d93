#pragma once
// The head of the library and property dialogs: a 48-pixel picture box at the
// top left and beside it a bold title above a wrapped explanation, both texts of
// the string table, shown through the program's markup as rich text (escaped, so
// a text can never become markup).
#include <QWidget>
#include <string>

class CAlphaPic;
class QLabel;

class CDialogHeader : public QWidget {
    Q_OBJECT
public:
    explicit CDialogHeader(QWidget* parent = nullptr);
    void SetTexts(const std::string& title, const std::string& explanation);
    CAlphaPic* Picture() const { return m_Picture; }
    QLabel* Text() const { return m_Text; }

    // The markup of the two texts, escaped.
    static std::string Markup(const std::string& title, const std::string& explanation);

private:
    CAlphaPic* m_Picture;
    QLabel* m_Text;
};
