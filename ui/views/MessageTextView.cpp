#include "ui/views/MessageTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace {
constexpr int kMargin = 4;  // between the frame and the text, as a text edit leaves
}  // namespace

MessageTextView::MessageTextView(QWidget* parent) : QAbstractScrollArea(parent) {
    starts_.push_back(0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setRange(0, 0);
}

MessageTextView::~MessageTextView() = default;

qsizetype MessageTextView::lineLength(qsizetype line) const {
    const qsizetype end = line + 1 < lineCount() ? lineStart(line + 1) - 1 : text_.size();
    return end - lineStart(line);
}

qsizetype MessageTextView::topLine() const { return std::min<qsizetype>(verticalScrollBar()->value(), lineCount() - 1); }

void MessageTextView::appendText(QString text) {
    if (text.isEmpty()) return;
    // Taken over (or copied in whole), then line ends made "\n" in place: the
    // text only shrinks.
    const qsizetype old = text_.size();
    if (old == 0) text_ = std::move(text);
    else text_ += text;
    QChar* const base = text_.data();
    const QChar* in = base + old;
    const QChar* const end = base + text_.size();
    QChar* out = base + old;
    if (endsWithCr_ && *in == QLatin1Char('\n')) ++in;  // the second half of a CR LF split between two appends
    endsWithCr_ = false;
    for (; in < end; ++in, ++out) {
        const char16_t c = in->unicode();
        if (c == u'\r') {
            if (in + 1 < end && in[1] == QLatin1Char('\n')) ++in;
            else if (in + 1 == end) endsWithCr_ = true;
            *out = QLatin1Char('\n');
        } else if (out != in) {
            *out = *in;
        }
        if (c == u'\r' || c == u'\n') starts_.push_back(qsizetype(out + 1 - base));
    }
    text_.truncate(qsizetype(out - base));
    updateScrollRange();
    viewport()->update();
}

QString MessageTextView::selectedText() const {
    const qsizetype from = std::min(anchor_, cursor_), to = std::max(anchor_, cursor_);
    return text_.mid(from, to - from);
}

void MessageTextView::selectAll() {
    anchor_ = 0;
    cursor_ = text_.size();
    viewport()->update();
}

void MessageTextView::clearSelection() {
    anchor_ = cursor_ = 0;
    viewport()->update();
}

void MessageTextView::copy() const {
    if (hasSelection()) QApplication::clipboard()->setText(selectedText());
}

int MessageTextView::textWidth() const { return std::max(1, viewport()->width() - 2 * kMargin); }

std::unique_ptr<QTextLayout> MessageTextView::layoutLine(qsizetype line, int* height) const {
    auto layout = std::make_unique<QTextLayout>(text_.mid(lineStart(line), lineLength(line)), font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    qreal y = 0;
    layout->beginLayout();
    for (QTextLine l = layout->createLine(); l.isValid(); l = layout->createLine()) {
        l.setLineWidth(textWidth());
        l.setPosition(QPointF(0, y));
        y += l.height();
    }
    layout->endLayout();
    *height = std::max(int(std::ceil(y)), QFontMetrics(font()).height());
    return layout;
}

void MessageTextView::updateScrollRange() {
    // The last scroll position shows the last line at the bottom: count back from
    // the end the lines that fit on one screen.
    const int available = viewport()->height() - kMargin;
    qsizetype first = lineCount();
    int used = 0;
    while (first > 0) {
        int h = 0;
        layoutLine(first - 1, &h);
        if (used + h > available && first < lineCount()) break;
        used += h;
        --first;
    }
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, int(std::min<qsizetype>(first, INT_MAX)));
    bar->setPageStep(std::max(1, int(lineCount() - first)));
}

void MessageTextView::layoutShown() {
    shown_.clear();
    int y = kMargin;
    for (qsizetype line = topLine(); line < lineCount() && y < viewport()->height(); ++line) {
        int h = 0;
        auto layout = layoutLine(line, &h);
        shown_.push_back(Shown{line, y, std::move(layout)});
        y += h;
    }
}

void MessageTextView::paintEvent(QPaintEvent*) {
    layoutShown();
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    p.setPen(palette().color(QPalette::Text));
    const qsizetype from = std::min(anchor_, cursor_), to = std::max(anchor_, cursor_);
    QTextCharFormat selected;
    selected.setBackground(palette().color(QPalette::Highlight));
    selected.setForeground(palette().color(QPalette::HighlightedText));
    for (const Shown& s : shown_) {
        QList<QTextLayout::FormatRange> selections;
        const qsizetype start = lineStart(s.line), length = lineLength(s.line);
        const qsizetype a = std::max(from, start), b = std::min(to, start + length);
        if (b > a) selections.append(QTextLayout::FormatRange{int(a - start), int(b - a), selected});
        s.layout->draw(&p, QPointF(kMargin, s.top), selections);
    }
}

void MessageTextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

void MessageTextView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateScrollRange();
        viewport()->update();
    }
}

void MessageTextView::keyPressEvent(QKeyEvent* event) {
    // The keys a read-only text view scrolls by; the arrows and Page Up/Down
    // the scroll area answers itself. Nothing is typed into the text.
    QScrollBar* bar = verticalScrollBar();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const auto act = [&](QAbstractSlider::SliderAction action) {
        bar->triggerAction(action);
        event->accept();
    };
    if (event->key() == Qt::Key_Space && mods == Qt::NoModifier) return act(QAbstractSlider::SliderPageStepAdd);
    if (event->key() == Qt::Key_Space && mods == Qt::ShiftModifier) return act(QAbstractSlider::SliderPageStepSub);
    if (mods == Qt::NoModifier || mods == Qt::ControlModifier) {
        if (event->key() == Qt::Key_Home) return act(QAbstractSlider::SliderToMinimum);
        if (event->key() == Qt::Key_End) return act(QAbstractSlider::SliderToMaximum);
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void MessageTextView::scrollContentsBy(int, int) { viewport()->update(); }

qsizetype MessageTextView::offsetAt(const QPoint& pos) {
    if (pos.y() < 0 && topLine() > 0) verticalScrollBar()->setValue(int(topLine() - 1));
    else if (pos.y() > viewport()->height()) verticalScrollBar()->setValue(verticalScrollBar()->value() + 1);
    layoutShown();
    if (shown_.empty()) return 0;
    if (pos.y() < shown_.front().top) return lineStart(shown_.front().line);
    for (const Shown& s : shown_) {
        const QTextLayout& layout = *s.layout;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine l = layout.lineAt(i);
            if (pos.y() < s.top + l.y() + l.height())
                return lineStart(s.line) + l.xToCursor(pos.x() - kMargin);
        }
    }
    const Shown& last = shown_.back();
    return lineStart(last.line) + lineLength(last.line);
}

void MessageTextView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    const qsizetype at = offsetAt(event->position().toPoint());
    if (!(event->modifiers() & Qt::ShiftModifier)) anchor_ = at;
    cursor_ = at;
    selecting_ = true;
    viewport()->update();
}

void MessageTextView::mouseMoveEvent(QMouseEvent* event) {
    if (!selecting_) return QAbstractScrollArea::mouseMoveEvent(event);
    cursor_ = offsetAt(event->position().toPoint());
    viewport()->update();
}

void MessageTextView::mouseReleaseEvent(QMouseEvent* event) {
    if (selecting_ && event->button() == Qt::LeftButton) {
        selecting_ = false;
        if (hasSelection() && QApplication::clipboard()->supportsSelection())
            QApplication::clipboard()->setText(selectedText(), QClipboard::Selection);
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}
