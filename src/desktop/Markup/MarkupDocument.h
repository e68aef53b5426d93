#pragma once
// A rich-text document of one converted markup text, which finds the "res://"
// pictures the markup names among the program's own.

#include <QTextDocument>
#include <algorithm>
#include <optional>
#include <string>

class CMarkupDocument : public QTextDocument {
public:
    explicit CMarkupDocument(QObject* parent = nullptr);
    // Converts and sets the markup.
    void SetMarkup(const std::string& markup);
    // The tag of the link at a point of the laid-out document; "" when none.
    QString LinkAt(const QPointF& point) const;

    // A scroll viewer of the markup, laid out: where its lines start, the height it
    // shows and the height of its lines. The viewer is what the text ends with (the
    // list's metadata blocks), so its lines run to the end of the document.
    struct ScrollViewer {
        qreal top = 0;
        int height = 0;
        qreal content = 0;
        // How far its lines can scroll.
        int Range() const { return std::max(0, static_cast<int>(content + 0.5) - height); }
    };
    // Finds the viewer in the current layout (after the text width is set); none
    // when the markup had no viewer.
    void LocateScrollViewer();
    const std::optional<ScrollViewer>& Viewer() const { return m_Viewer; }

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    std::optional<ScrollViewer> m_Viewer;
};
