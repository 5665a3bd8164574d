/*
 * Shows a long plain text by keeping the whole text, with every line ending turned into "\n", and
 * a table of where each line starts. Only the lines from the top line down as far as the viewport
 * reaches are laid out. The vertical scroll bar's value is the top line; topRow_ adds the row
 * within that line, and last_ caps both at the place that puts the text's last row at the bottom.
 * Keys, wheel and selection drags all move through scrollRows and scrollTo, which set topRow_ and
 * the bar together under placing_, so scrollContentsBy can tell their moves from the user's. The
 * selection is an anchor and a cursor offset into the text, painted per line as a format range.
 */
#include "ui/views/MessageTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "ui/shared/FocusFrame.h"

namespace {
// Subtracted from the viewport's width for wrapping and from its height when fitting rows.
constexpr int kMargin = 4;  // between the frame and the text, as a text edit leaves
}  // namespace

MessageTextView::MessageTextView(QWidget* parent) : QAbstractScrollArea(parent) {
    // The empty text has one line starting at 0, so lineCount() is never below 1 and lineStart(0)
    // and topLine() always name a line.
    starts_.push_back(0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
    // An empty range until updateScrollRange sets the real one.
    verticalScrollBar()->setRange(0, 0);
}

MessageTextView::~MessageTextView() = default;

qsizetype MessageTextView::lineLength(qsizetype line) const {
    const qsizetype end = line + 1 < lineCount() ? lineStart(line + 1) - 1 : text_.size();
    return end - lineStart(line);
}

// Clamped so the top is always an existing line.
qsizetype MessageTextView::topLine() const { return std::min<qsizetype>(verticalScrollBar()->value(), lineCount() - 1); }

void MessageTextView::appendText(QString text) {
    if (text.isEmpty()) return;
    // Taken over (or copied in whole), then line ends made "\n" in place: the
    // text only shrinks.
    const qsizetype old = text_.size();
    if (old == 0) text_ = std::move(text);
    else text_ += text;
    // in reads and out writes over the same buffer; out never gets ahead of in, since a CR LF pair
    // writes a single character.
    QChar* const base = text_.data();
    const QChar* in = base + old;
    const QChar* const end = base + text_.size();
    QChar* out = base + old;
    if (endsWithCr_ && *in == QLatin1Char('\n')) ++in;  // the second half of a CR LF split between two appends
    // Cleared before the loop: only a CR as the very last character sets it again.
    endsWithCr_ = false;
    for (; in < end; ++in, ++out) {
        const char16_t c = in->unicode();
        if (c == u'\r') {
            // The LF of a CR LF is skipped and the pair written as one "\n". E.g. appending "a\r"
            // and then "\nb" gives "a\nb" with starts {0,2}.
            if (in + 1 < end && in[1] == QLatin1Char('\n')) ++in;
            else if (in + 1 == end) endsWithCr_ = true;
            *out = QLatin1Char('\n');
        } else if (out != in) {
            *out = *in;
        }
        // The next line starts right after the "\n" just written, at its offset in the shortened
        // text.
        if (c == u'\r' || c == u'\n') starts_.push_back(qsizetype(out + 1 - base));
    }
    // Drops the tail left over by skipped LFs.
    text_.truncate(qsizetype(out - base));
    updateScrollRange();
    viewport()->update();
}

QString MessageTextView::selectedText() const {
    // Anchor and cursor may be in either order; equal offsets give an empty text.
    const qsizetype from = std::min(anchor_, cursor_), to = std::max(anchor_, cursor_);
    return text_.mid(from, to - from);
}

void MessageTextView::selectAll() {
    anchor_ = 0;
    cursor_ = text_.size();
    viewport()->update();
}

void MessageTextView::clearSelection() {
    // Both ends at 0 is the empty selection.
    anchor_ = cursor_ = 0;
    viewport()->update();
}

void MessageTextView::copy() const {
    if (hasSelection()) QApplication::clipboard()->setText(selectedText());
}

int MessageTextView::textWidth() const { return std::max(1, viewport()->width() - 2 * kMargin); }

std::unique_ptr<QTextLayout> MessageTextView::layoutLine(qsizetype line, int* height) const {
    // Each line is laid out alone at the current width every time it is asked for; only shown_
    // keeps layouts, and only until the next layoutShown.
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

std::vector<int> MessageTextView::rowTops(qsizetype line, int* height) const {
    const auto layout = layoutLine(line, height);
    std::vector<int> tops;
    for (int i = 0; i < layout->lineCount(); ++i) tops.push_back(int(std::floor(layout->lineAt(i).y())));
    // A line that laid out into no rows still counts as one row at 0, so row indices and last_
    // stay valid.
    if (tops.empty()) tops.push_back(0);
    return tops;
}

void MessageTextView::updateScrollRange() {
    // The furthest the top can go shows the last row at the bottom: count back
    // from the end the rows that fit on one screen (one at least, however low
    // the view).
    const int available = viewport()->height() - kMargin;
    Place last{lineCount() - 1, 0};
    int used = 0;
    bool full = false;
    for (qsizetype line = lineCount() - 1; line >= 0 && !full; --line) {
        int height = 0;
        const std::vector<int> tops = rowTops(line, &height);
        for (int row = int(tops.size()) - 1; row >= 0; --row) {
            const int rowHeight = (size_t(row) + 1 < tops.size() ? tops[size_t(row) + 1] : height) - tops[size_t(row)];
            // The first row counted is always taken, even one taller than the view, so last_
            // always names a row. E.g. a view 300 high leaves 296; with rows 20 high, 14 fit (280)
            // and a 15th would make 300.
            if (used > 0 && used + rowHeight > available) {
                full = true;
                break;
            }
            used += rowHeight;
            last = Place{line, row};
        }
    }
    last_ = last;
    QScrollBar* bar = verticalScrollBar();
    placing_ = true;
    // The bar counts lines only: its maximum is the line of last_, and a page is the number of
    // lines from there to the end, at least one. Both are capped to int range.
    bar->setRange(0, int(std::min<qsizetype>(last.line, INT_MAX)));
    bar->setPageStep(std::max(1, int(lineCount() - last.line)));
    placing_ = false;
    // A view grown taller, or lines wrapped anew, may leave the top beyond its new end.
    if (last_ < Place{topLine(), topRow_}) scrollTo(last_);
}

void MessageTextView::scrollTo(Place place) {
    // The place is clamped to last_ and the first line, and its row to the rows the line has, so
    // callers may pass a place past either end.
    if (last_ < place) place = last_;
    if (place.line < 0) place = Place{};
    int height = 0;
    place.row = std::clamp(place.row, 0, int(rowTops(place.line, &height).size()) - 1);
    // Marks the bar's move as the view's own, so scrollContentsBy keeps topRow_.
    placing_ = true;
    topRow_ = place.row;
    verticalScrollBar()->setValue(int(std::min<qsizetype>(place.line, INT_MAX)));
    placing_ = false;
    viewport()->update();
}

void MessageTextView::scrollRows(int rows) {
    Place p{topLine(), topRow_};
    int height = 0;
    // Down steps stop at last_ and up steps at the first row of the first line; steps left over
    // are dropped. Each step lays out a line to count its rows.
    for (; rows > 0 && p < last_; --rows) {
        if (size_t(p.row) + 1 < rowTops(p.line, &height).size()) {
            ++p.row;
        } else {
            ++p.line;
            p.row = 0;
        }
    }
    for (; rows < 0 && (p.line > 0 || p.row > 0); ++rows) {
        if (p.row > 0) {
            --p.row;
        } else {
            --p.line;
            p.row = int(rowTops(p.line, &height).size()) - 1;
        }
    }
    scrollTo(p);
}

int MessageTextView::pageRows() const {
    const int available = viewport()->height() - kMargin;
    int used = 0, rows = 0;
    for (qsizetype line = topLine(); line < lineCount() && used <= available; ++line) {
        int height = 0;
        const std::vector<int> tops = rowTops(line, &height);
        for (size_t row = line == topLine() ? size_t(std::max(0, topRow_)) : 0; row < tops.size(); ++row) {
            used += (row + 1 < tops.size() ? tops[row + 1] : height) - tops[row];
            if (used > available) break;
            ++rows;
        }
    }
    // The last row counted stays in view after a page, so a page moves one row fewer than fit, and
    // at least one row.
    return std::max(1, rows - 1);
}

void MessageTextView::layoutShown() {
    shown_.clear();
    int y = kMargin;
    // Lines are laid out down from the top until one would start below the viewport; y is each
    // line's top in viewport coordinates, starting at the margin.
    for (qsizetype line = topLine(); line < lineCount() && y < viewport()->height(); ++line) {
        int h = 0;
        auto layout = layoutLine(line, &h);
        // The top line from its first row shown: the rows above it are out of view.
        if (line == topLine() && topRow_ > 0 && layout->lineCount() > 0)
            y -= int(std::floor(layout->lineAt(std::min(topRow_, layout->lineCount() - 1)).y()));
        shown_.push_back(Shown{line, y, std::move(layout)});
        y += h;
    }
}

std::pair<qsizetype, qsizetype> MessageTextView::wholeRowsShown() {
    layoutShown();
    qsizetype first = -1, end = -1;
    for (const Shown& s : shown_) {
        const QTextLayout& layout = *s.layout;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine row = layout.lineAt(i);
            const double top = s.top + row.y();
            // Rows cut by either edge are left out; with none wholly in view the range is empty at
            // 0.
            if (top < 0 || top + row.height() > viewport()->height()) continue;
            if (first < 0) first = lineStart(s.line) + row.textStart();
            end = lineStart(s.line) + row.textStart() + row.textLength();
        }
    }
    if (first < 0) return {0, 0};
    return {first, end};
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
        // Each shown line gets the part of the selection inside it, in offsets from the line's
        // start.
        const qsizetype a = std::max(from, start), b = std::min(to, start + length);
        if (b > a) selections.append(QTextLayout::FormatRange{int(a - start), int(b - a), selected});
        s.layout->draw(&p, QPointF(kMargin, s.top), selections);
    }
    paintFocusFrameWhileFocused(this, p, viewport()->rect(), palette().color(QPalette::Base));
}

void MessageTextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A new width rewraps lines, which changes the rows that fit at the end.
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
    // The keys a read-only text view scrolls by, row by row and page by page.
    // Nothing is typed into the text.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // Runs the move and accepts the key, so the base class does not handle it too.
    const auto act = [event](auto&& move) {
        move();
        event->accept();
    };
    if (mods == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Down: return act([this] { scrollRows(1); });
        case Qt::Key_Up: return act([this] { scrollRows(-1); });
        case Qt::Key_PageDown:
        case Qt::Key_Space: return act([this] { scrollRows(pageRows()); });
        case Qt::Key_PageUp: return act([this] { scrollRows(-pageRows()); });
        default: break;
        }
    }
    // Shift+Space pages up, as Space pages down.
    if (event->key() == Qt::Key_Space && mods == Qt::ShiftModifier) return act([this] { scrollRows(-pageRows()); });
    if (mods == Qt::NoModifier || mods == Qt::ControlModifier) {
        if (event->key() == Qt::Key_Home) return act([this] { scrollTo(Place{}); });
        if (event->key() == Qt::Key_End) return act([this] { scrollTo(last_); });
    }
    // Any other key goes to the base class.
    QAbstractScrollArea::keyPressEvent(event);
}

void MessageTextView::wheelEvent(QWheelEvent* event) {
    // A notch of the wheel moves the desktop's number of rows; finer wheels and
    // touch pads move by parts of a notch, kept until they make a row.
    const int delta = event->angleDelta().y();
    if (delta == 0) return QAbstractScrollArea::wheelEvent(event);
    // Deltas are multiplied by the lines per notch and kept until they reach a notch of 120. E.g.
    // with 3 lines a notch, two touch-pad deltas of 20 make 60 and then 120: one row, with 0 left.
    // Integer division keeps the remainder's sign.
    wheelRemainder_ += delta * QApplication::wheelScrollLines();
    const int rows = wheelRemainder_ / QWheelEvent::DefaultDeltasPerStep;
    wheelRemainder_ -= rows * QWheelEvent::DefaultDeltasPerStep;
    // A positive delta turns the wheel away from the user, which scrolls up, hence the minus.
    if (rows != 0) scrollRows(-rows);
    event->accept();
}

void MessageTextView::scrollContentsBy(int, int) {
    // The scroll bar moved by itself (dragged, clicked): the top line from its first row.
    if (!placing_) topRow_ = 0;
    viewport()->update();
}

void MessageTextView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // Repaints so the focus frame shows or goes.
    viewport()->update();
}

void MessageTextView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

qsizetype MessageTextView::offsetAt(const QPoint& pos) {
    // A drag above or below the view scrolls one row each time it is asked, so a selection can
    // reach past the screen.
    if (pos.y() < 0) scrollRows(-1);
    else if (pos.y() > viewport()->height()) scrollRows(1);
    layoutShown();
    if (shown_.empty()) return 0;
    // A point above the first row shown maps to that line's start; one below every row maps to the
    // end of the last line shown.
    if (pos.y() < shown_.front().top) return lineStart(shown_.front().line);
    for (const Shown& s : shown_) {
        const QTextLayout& layout = *s.layout;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine l = layout.lineAt(i);
            // The first row whose bottom lies below the point takes it; xToCursor gives the offset
            // in that row nearest the point's x, less the margin.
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
    // Shift keeps the old anchor and moves only the cursor, extending the selection.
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
        // Where the system has a primary selection, a finished drag also puts the selected text
        // there.
        if (hasSelection() && QApplication::clipboard()->supportsSelection())
            QApplication::clipboard()->setText(selectedText(), QClipboard::Selection);
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}
