#include "ui/shared/Anchors.h"

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLabel>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace anchors {

namespace {
// One axis: position and length of a control given which of the two edges are locked.
void axis(int pos, int len, int delta, bool lockLow, bool lockHigh, int& outPos, int& outLen) {
    outPos = pos;
    outLen = len;
    if (lockLow && lockHigh) outLen = len + delta;
    else if (lockHigh) outPos = pos + delta;
}
}  // namespace

QRect anchoredRect(const QRect& design, const QSize& designSize, const QSize& size, int locks) {
    int x, w, y, h;
    axis(design.x(), design.width(), size.width() - designSize.width(), locks & Left, locks & Right, x, w);
    axis(design.y(), design.height(), size.height() - designSize.height(), locks & Top, locks & Bottom, y, h);
    return QRect(x, y, std::max(0, w), std::max(0, h));
}

namespace {
// Controls kept at their left edge, in rows: each row holds the indices of
// controls whose design places overlap from top to bottom (directly or through
// another control of the row), ordered from left to right.
std::vector<std::vector<size_t>> leftKeptRows(const std::vector<Placed>& controls) {
    std::vector<size_t> kept;
    for (size_t i = 0; i < controls.size(); ++i)
        if (!(controls[i].locks & Right)) kept.push_back(i);
    std::sort(kept.begin(), kept.end(), [&](size_t a, size_t b) { return controls[a].design.top() < controls[b].design.top(); });
    std::vector<std::vector<size_t>> rows;
    int rowBottom = 0;
    for (size_t i : kept) {
        const QRect& r = controls[i].design;
        if (rows.empty() || r.top() > rowBottom) {
            rows.push_back({});
            rowBottom = r.bottom();
        }
        rows.back().push_back(i);
        rowBottom = std::max(rowBottom, r.bottom());
    }
    for (auto& row : rows)
        std::stable_sort(row.begin(), row.end(), [&](size_t a, size_t b) { return controls[a].design.left() < controls[b].design.left(); });
    return rows;
}

// One row's room to give: the part of each gap beyond `minGap` (index k: the gap
// before the row's k-th control; before the first, what lies beyond the edge
// margin), and the room its last control's text leaves.
struct RowSlack {
    std::vector<int> gaps;
    int last = 0;
    int right = 0;   // where the row ends at the design size
    int margin = 0;  // what it keeps from the right edge
};
RowSlack slackOf(const std::vector<Placed>& controls, const std::vector<size_t>& row, int designWidth, int edge,
                 int minGap) {
    RowSlack s;
    s.gaps.assign(row.size(), 0);
    int reached = controls[row.front()].design.left();
    s.gaps[0] = std::max(0, reached - edge);
    for (size_t k = 0; k < row.size(); ++k) {
        const QRect& r = controls[row[k]].design;
        if (k > 0) s.gaps[k] = std::max(0, r.left() - reached - minGap);
        reached = std::max(reached, r.left() + r.width());
    }
    s.right = reached;
    const Placed& last = controls[row.back()];
    if (last.design.left() + last.design.width() == reached) s.last = std::max(0, last.design.width() - last.narrowest);
    s.margin = std::clamp(designWidth - reached, 0, edge);
    return s;
}
}  // namespace

std::vector<QRect> anchoredRects(const std::vector<Placed>& controls, const QSize& designSize, const QSize& size,
                                 int edge, int minGap) {
    std::vector<QRect> out;
    out.reserve(controls.size());
    for (const Placed& c : controls) out.push_back(anchoredRect(c.design, designSize, size, c.locks));
    if (size.width() >= designSize.width()) return out;
    for (const std::vector<size_t>& row : leftKeptRows(controls)) {
        const RowSlack slack = slackOf(controls, row, designSize.width(), edge, minGap);
        int over = slack.right - (size.width() - slack.margin);
        if (over <= 0) continue;
        // the widest gaps close first
        std::vector<size_t> order(row.size());
        for (size_t k = 0; k < order.size(); ++k) order[k] = k;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return slack.gaps[a] > slack.gaps[b]; });
        std::vector<int> taken(row.size(), 0);
        for (size_t k : order) {
            taken[k] = std::min(slack.gaps[k], over);
            over -= taken[k];
        }
        int shift = 0;
        for (size_t k = 0; k < row.size(); ++k) {
            shift += taken[k];
            out[row[k]].translate(-shift, 0);
        }
        if (over > 0) {
            QRect& last = out[row.back()];
            last.setWidth(last.width() - std::min(over, slack.last));
        }
    }
    // A control that stretches with the container and has become narrower than
    // it needs (a status line's text) takes the empty room before it, down to
    // the gap its row keeps, so that its text is cut later.
    for (size_t i = 0; i < controls.size(); ++i) {
        const Placed& c = controls[i];
        QRect& r = out[i];
        if (!((c.locks & Left) && (c.locks & Right)) || r.width() >= c.narrowest) continue;
        int before = edge;  // where the nearest control to its left ends, in its band
        for (size_t j = 0; j < out.size(); ++j)
            if (j != i && out[j].top() <= r.bottom() && out[j].bottom() >= r.top() && out[j].right() < r.left())
                before = std::max(before, out[j].right() + 1 + minGap);
        r.setLeft(std::min(r.left(), std::max(before, r.right() + 1 - c.narrowest)));
    }
    return out;
}

int narrowestContainer(const std::vector<Placed>& controls, const QSize& designSize, int edge, int minGap) {
    const int designWidth = designSize.width();
    int need = 0;
    for (const std::vector<size_t>& row : leftKeptRows(controls)) {
        const RowSlack s = slackOf(controls, row, designWidth, edge, minGap);
        int slack = s.last;
        for (int g : s.gaps) slack += g;
        need = std::max(need, s.right - slack + s.margin);
    }
    for (const Placed& c : controls) {
        if ((c.locks & Left) && (c.locks & Right))  // stretches: it gives up its width down to the narrowest
            need = std::max(need, designWidth - std::max(0, c.design.width() - c.narrowest));
        else if (c.locks & Right)  // follows the right edge: it must not pass the left one
            need = std::max(need, designWidth - c.design.left());
    }
    return std::min(need, designWidth);
}

double designScale(const QFont& font) {
    const QFontMetricsF metrics(font);
    const double wide = metrics.horizontalAdvance(QString::fromLatin1(kDesignSample)) / kDesignSampleWidth;
    const double high = metrics.height() / kDesignLineHeight;
    const double scale = std::max({1.0, wide, high});
    return std::isfinite(scale) ? scale : 1.0;
}

QRect scaled(const QRect& design, double scale) {
    if (scale == 1.0) return design;
    const auto at = [scale](int v) { return int(std::lround(v * scale)); };
    const int left = at(design.x()), top = at(design.y());
    return QRect(left, top, at(design.x() + design.width()) - left, at(design.y() + design.height()) - top);
}

QSize scaled(const QSize& design, double scale) { return scaled(QRect(QPoint(0, 0), design), scale).size(); }

QRect placed(const QWidget* container, const QRect& design) { return scaled(design, designScale(container->font())); }

namespace {
// Between a squeezed row's controls and at the right edge, in design coordinates.
constexpr int kEdgeMargin = 20;
constexpr int kMinGap = 6;
}  // namespace

AnchorLayout::AnchorLayout(QWidget* container, QSize designSize)
    : QObject(container), container_(container) {
    const double scale = designScale(container->font());
    designSize_ = scaled(designSize, scale);
    edge_ = scaled(QSize(kEdgeMargin, 0), scale).width();
    minGap_ = scaled(QSize(kMinGap, 0), scale).width();
    container->installEventFilter(this);
}

QRect fittedToText(const QWidget* control, const QRect& design) {
    const auto* label = qobject_cast<const QLabel*>(control);
    // A label that wraps takes more lines rather than more width.
    if (!label || label->wordWrap() || !(label->alignment() & Qt::AlignLeft)) return design;
    QRect r = design;
    r.setWidth(std::max(design.width(), label->sizeHint().width()));
    return r;
}

void AnchorLayout::add(QWidget* control, const QRect& design, int locks) {
    const QRect fitted = fittedToText(control, placed(container_, design));
    entries_.push_back({control, fitted, locks});
    relayout();
}

void AnchorLayout::move(QWidget* control, const QRect& design) {
    for (Entry& e : entries_)
        if (e.control == control) e.design = fittedToText(control, placed(container_, design));
    relayout();
}

void setReadingTabOrder(QWidget* container) {
    std::vector<QWidget*> controls;
    for (QWidget* c : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if ((c->focusPolicy() & Qt::TabFocus) && !c->isWindow()) controls.push_back(c);
    std::stable_sort(controls.begin(), controls.end(),
                     [](const QWidget* a, const QWidget* b) { return a->geometry().center().y() < b->geometry().center().y(); });
    const int halfLine = QFontMetrics(container->font()).height() / 2;
    for (size_t start = 0; start < controls.size();) {
        size_t end = start + 1;
        const int rowMiddle = controls[start]->geometry().center().y();
        while (end < controls.size() && controls[end]->geometry().center().y() - rowMiddle <= halfLine) ++end;
        std::stable_sort(controls.begin() + std::ptrdiff_t(start), controls.begin() + std::ptrdiff_t(end),
                         [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
        start = end;
    }
    for (size_t i = 1; i < controls.size(); ++i) QWidget::setTabOrder(controls[i - 1], controls[i]);
}

std::vector<Placed> AnchorLayout::placedControls() const {
    std::vector<Placed> out;
    out.reserve(entries_.size());
    for (const Entry& e : entries_) {
        // A label may give up what its text does not need, a stretching control
        // what it does not need at all; any other control keeps its width.
        int narrowest = e.design.width();
        if (const auto* label = qobject_cast<const QLabel*>(e.control))
            narrowest = std::min(narrowest, label->sizeHint().width());
        else if ((e.locks & Left) && (e.locks & Right))
            narrowest = std::min(narrowest, std::max(0, e.control->minimumSizeHint().width()));
        out.push_back({e.design, e.locks, narrowest});
    }
    return out;
}

void AnchorLayout::relayout() {
    const std::vector<QRect> rects = anchoredRects(placedControls(), designSize_, container_->size(), edge_, minGap_);
    for (size_t i = 0; i < entries_.size(); ++i) entries_[i].control->setGeometry(rects[i]);
}

int AnchorLayout::minimumWidth() const { return narrowestContainer(placedControls(), designSize_, edge_, minGap_); }

bool AnchorLayout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == container_ && event->type() == QEvent::Resize) relayout();
    return false;
}

}  // namespace anchors
