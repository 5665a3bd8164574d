#pragma once
// Absolute placement with edge locks: a control keeps its distance from each
// locked edge of its container, so a control locked left and right stretches
// with the container and one locked only at the bottom moves with it.
#include <QObject>
#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

namespace anchors {

enum Lock : int { Left = 1, Top = 2, Right = 4, Bottom = 8, All = 15 };

// Where a control designed at `design` in a container of `designSize` stands in
// a container of `size`.
QRect anchoredRect(const QRect& design, const QSize& designSize, const QSize& size, int locks);

// A left-aligned label's design place, widened from its left edge to what its
// text needs at its font when the design is narrower; any other control's as it is.
QRect fittedToText(const QWidget* control, const QRect& design);

// Keeps the controls of one container at their anchored places whenever the
// container is resized.
class AnchorLayout : public QObject {
public:
    AnchorLayout(QWidget* container, QSize designSize);
    // Places `control` at `design` (container coordinates at design size), a
    // label as wide as its text.
    void add(QWidget* control, const QRect& design, int locks);
    void relayout();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QWidget* control;
        QRect design;
        int locks;
    };
    QWidget* container_;
    QSize designSize_;
    std::vector<Entry> entries_;
};

}  // namespace anchors
