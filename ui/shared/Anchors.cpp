#include "ui/shared/Anchors.h"

#include <QEvent>
#include <QFont>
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

AnchorLayout::AnchorLayout(QWidget* container, QSize designSize)
    : QObject(container), container_(container), designSize_(scaled(designSize, designScale(container->font()))) {
    container->installEventFilter(this);
}

QRect fittedToText(const QWidget* control, const QRect& design) {
    const auto* label = qobject_cast<const QLabel*>(control);
    if (!label || !(label->alignment() & Qt::AlignLeft)) return design;
    QRect r = design;
    r.setWidth(std::max(design.width(), label->sizeHint().width()));
    return r;
}

void AnchorLayout::add(QWidget* control, const QRect& design, int locks) {
    const QRect fitted = fittedToText(control, placed(container_, design));
    entries_.push_back({control, fitted, locks});
    control->setGeometry(anchoredRect(fitted, designSize_, container_->size(), locks));
}

void AnchorLayout::relayout() {
    for (const Entry& e : entries_)
        e.control->setGeometry(anchoredRect(e.design, designSize_, container_->size(), e.locks));
}

bool AnchorLayout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == container_ && event->type() == QEvent::Resize) relayout();
    return false;
}

}  // namespace anchors
