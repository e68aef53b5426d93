#pragma once
// A button that shows a colour and lets the user pick another. The colour is
// kept as the records keep it: 0x00BBGGRR.
#include <QPushButton>

class CColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit CColorButton(QWidget* parent = nullptr);
    int Color() const { return m_Color; }
    void SetColor(int bgr);

signals:
    void ColorChosen(int bgr);

private:
    void Choose();

    int m_Color = 0;
};
