#pragma once
// Absolute placement with edge locks: a control keeps its distance from each
// locked edge of its container, so a control locked left and right stretches
// with the container and one locked only at the bottom moves with it.
#include <QObject>
#include <QRect>
#include <QSize>
#include <vector>

class QFont;
class QWidget;

namespace anchors {

enum Lock : int { Left = 1, Top = 2, Right = 4, Bottom = 8, All = 15 };

// The windows' coordinates are laid out for a design font: DejaVu Sans at 12 px,
// the usual Linux desktop font at 96 dpi, in which kDesignSample is
// at most kDesignSampleWidth pixels wide and a line at most kDesignLineHeight
// pixels high.
// A larger desktop font scales every coordinate of a window, its size
// included, by how much larger the font is, so that each text keeps the room
// the design gave it; a font as large as the design's or smaller leaves the
// design as it is.
inline constexpr const char* kDesignSample = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
inline constexpr int kDesignSampleWidth = 462;
inline constexpr int kDesignLineHeight = 14;

// How many times the design's coordinates a window in `font` needs: the larger
// of the ratios of the sample's width and of the line height, never below 1.
double designScale(const QFont& font);
// A design rectangle or size at `scale`; neighbours that do not overlap in the
// design do not overlap scaled (each edge is scaled and rounded on its own).
QRect scaled(const QRect& design, double scale);
QSize scaled(const QSize& design, double scale);
// A design rectangle of a control in `container`, at the container's font.
QRect placed(const QWidget* container, const QRect& design);

// Where a control designed at `design` in a container of `designSize` stands in
// a container of `size`.
QRect anchoredRect(const QRect& design, const QSize& designSize, const QSize& size, int locks);

// A container narrower than its design (a screen too small for the design at a
// large desktop font) keeps every control whole while it can: the controls kept
// at their left edge form rows (controls whose design places overlap from top to
// bottom), and a row that would come closer to the right edge than its design
// margin (at most `edge`) closes its gaps, the widest first, down to `minGap`
// between neighbours and to `edge` before the first; the controls after a closed
// gap move left by as much. A row that still runs past narrows its last control
// down to `narrowest`. A control that stretches (locked left and right) and is
// left narrower than its `narrowest` widens to its left, into the empty room
// before it, down to `minGap` from its neighbour.
struct Placed {
    QRect design;   // the control's place at the design size
    int locks;
    int narrowest;  // the narrowest the control may be (a label: its text's width)
};
std::vector<QRect> anchoredRects(const std::vector<Placed>& controls, const QSize& designSize, const QSize& size,
                                 int edge, int minGap);
// The narrowest container in which every control of `controls` stands whole.
int narrowestContainer(const std::vector<Placed>& controls, const QSize& designSize, int edge, int minGap);

// A left-aligned label's design place, widened from its left edge to what its
// text needs at its font when the design is narrower; any other control's (a
// label that wraps its text among them) as it is.
QRect fittedToText(const QWidget* control, const QRect& design);

// Chains the Tab key through the controls of `container` that take the focus
// by it, in reading order: row by row from the top (controls whose middles lie
// within half a line of the row's first are one row), each row from the left.
void setReadingTabOrder(QWidget* container);

// Keeps the controls of one container at their anchored places whenever the
// container is resized.
class AnchorLayout : public QObject {
public:
    // `designSize` and the places given to add() are design coordinates: they
    // are scaled to the container's font (designScale) before use.
    AnchorLayout(QWidget* container, QSize designSize);
    // Places `control` at `design` (container coordinates at design size), a
    // label as wide as its text.
    void add(QWidget* control, const QRect& design, int locks);
    // Gives a control added before a new design place, keeping its locks.
    void move(QWidget* control, const QRect& design);
    void relayout();
    // The narrowest container width at which every control stands whole, with
    // its present text.
    int minimumWidth() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QWidget* control;
        QRect design;
        int locks;
    };
    std::vector<Placed> placedControls() const;

    QWidget* container_;
    QSize designSize_;
    int edge_, minGap_;
    std::vector<Entry> entries_;
};

}  // namespace anchors
