#pragma once
// A one-line edit with a pattern: while its text fails the pattern rule the text
// is underlined with a red wavy line.
#include <QLineEdit>
#include <string>

class CPatternEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CPatternEdit(QWidget* parent = nullptr);
    void SetPattern(const std::string& pattern);
    bool IsTextValid() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string m_Pattern;
};
