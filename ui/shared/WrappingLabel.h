#pragma once
// A label whose lines break between words, and within a word only where the
// word alone is wider than the label (a long file name): the whole text shows,
// on more lines, rather than being cut at the label's edge. Plain text only.
#include <QLabel>
#include <QRect>

class WrappingLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappingLabel(QWidget* parent = nullptr);

    // Where `text` in `font` is drawn inside `room` (top left, then as many lines as it needs).
    static QRect textRect(const QFont& font, const QRect& room, const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
};
