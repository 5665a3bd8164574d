#include "ui/shared/Anchors.h"

#include <QEvent>
#include <QLabel>
#include <QWidget>
#include <algorithm>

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

AnchorLayout::AnchorLayout(QWidget* container, QSize designSize)
    : QObject(container), container_(container), designSize_(designSize) {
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
    const QRect fitted = fittedToText(control, design);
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
