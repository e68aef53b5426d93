#pragma once
// A rich-text document of one converted markup text, which finds the "res://"
// pictures the markup names among the program's own.

#include <QTextDocument>
#include <string>

class CMarkupDocument : public QTextDocument {
public:
    explicit CMarkupDocument(QObject* parent = nullptr);
    // Converts and sets the markup.
    void SetMarkup(const std::string& markup);
    // The tag of the link at a point of the laid-out document; "" when none.
    QString LinkAt(const QPointF& point) const;

protected:
    QVariant loadResource(int type, const QUrl& name) override;
};
