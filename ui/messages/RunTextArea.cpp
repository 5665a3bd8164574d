#include "ui/messages/RunTextArea.h"

#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "core/App.h"
#include "core/TextUtil.h"
#include "ui/shared/FocusFrame.h"

namespace {

QTextCharFormat formatOf(const StyledRun& run) {
    QTextCharFormat format;
    if (!run.font.isEmpty()) format.setFontFamilies(QStringList{run.font});
    if (run.size > 0) format.setFontPointSize(double(run.size));
    if (run.colour.isValid()) format.setForeground(run.colour);
    format.setFontWeight(run.bold ? QFont::Bold : QFont::Normal);
    return format;
}

bool isLineEnd(QChar c) { return c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator; }

// The run with every line end but its last one made a line break inside one
// paragraph (a CR LF pair one break, as the document takes it). Shown, copied and
// counted the same, but a message is one paragraph rather than one per line, and
// every layout pass after an edit walks the paragraphs of the whole text.
QString oneParagraph(const QString& text) {
    qsizetype last = text.size();
    while (last > 0 && !isLineEnd(text[last - 1])) --last;
    if (last == 0) return text;
    --last;  // the last line end stays as it is, a CR LF pair whole
    if (last > 0 && text[last] == u'\n' && text[last - 1] == u'\r') --last;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < last; ++i) {
        const QChar c = text[i];
        if (!isLineEnd(c)) {
            out += c;
            continue;
        }
        if (c == u'\r' && i + 1 < last && text[i + 1] == u'\n') ++i;
        out += QChar::LineSeparator;
    }
    out += QStringView(text).mid(last);
    return out;
}

}  // namespace

RunTextArea::RunTextArea(TrimBy trimBy, QWidget* parent) : QTextEdit(parent), trimBy_(trimBy) {
    setReadOnly(true);
    setUndoRedoEnabled(false);  // the undo stack would otherwise keep every trimmed run
}

void RunTextArea::appendRun(const StyledRun& run) {
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    const int64_t start = cursor.position();
    cursor.insertText(oneParagraph(run.text), formatOf(run));  // one edit, line ends and all
    if (trimBy_ == TrimBy::Runs) runs_.push_back(cursor.position() - start);
}

void RunTextArea::appendLine(const QString& line) {
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    const int64_t start = cursor.position();
    // One line whatever it quotes: a file name may hold a line end.
    cursor.insertText(text::oneLine(line) + QLatin1Char('\n'), QTextCharFormat());
    if (trimBy_ == TrimBy::Runs) runs_.push_back(cursor.position() - start);
}

void RunTextArea::clearText() {
    document()->clear();
    runs_.clear();
}

int64_t RunTextArea::textLength() const {
    // The document always holds one closing paragraph separator of its own.
    return std::max<int64_t>(0, document()->characterCount() - 1);
}

int64_t RunTextArea::runsToDrop(int64_t excess) {
    int64_t cut = 0;
    while (cut < excess && !runs_.empty()) {
        cut += runs_.front();
        runs_.pop_front();
    }
    return cut;
}

int64_t RunTextArea::linesToDrop(int64_t excess) const {
    // The first line that begins at or after the excess stays; with none, all goes.
    const QTextBlock block = document()->findBlock(int(excess));
    if (!block.isValid()) return textLength();
    if (block.position() >= excess) return block.position();
    const QTextBlock next = block.next();
    return next.isValid() ? next.position() : textLength();
}

void RunTextArea::trimToLimit(int64_t limit) {
    if (limit < 0) limit = 0;
    const int64_t length = textLength();
    if (length == 0) runs_.clear();  // emptied from outside
    if (length <= limit) return;
    const int64_t excess = length - limit;
    // Runs that no longer match the text (changed from outside) take no more than it holds.
    const int64_t cut = std::min(length, trimBy_ == TrimBy::Runs ? runsToDrop(excess) : linesToDrop(excess));
    if (cut > 0) {
        // One selection, one edit: the document is laid out once however many runs go.
        QTextCursor cursor(document());
        cursor.beginEditBlock();
        cursor.setPosition(0);
        cursor.setPosition(int(cut), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        cursor.endEditBlock();
    }
    if (textLength() == 0) runs_.clear();
}

void RunTextArea::restyleText(const QString& family, int64_t size) {
    QTextCharFormat format;
    if (!family.isEmpty()) format.setFontFamilies(QStringList{family});
    if (size > 0) format.setFontPointSize(double(size));
    if (format.properties().isEmpty() || textLength() == 0) return;
    QScrollBar* bar = verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.mergeCharFormat(format);
    if (atEnd) scrollToEnd();
}

void RunTextArea::scrollToEnd() { App::ScrollTextAreaToEnd(this); }

void RunTextArea::paintEvent(QPaintEvent* event) {
    QTextEdit::paintEvent(event);
    QPainter painter(viewport());
    paintFocusFrameWhileFocused(this, painter, viewport()->rect(), palette().color(QPalette::Base));
}

void RunTextArea::scrollContentsBy(int dx, int dy) {
    QTextEdit::scrollContentsBy(dx, dy);
    // The text area moves what it has drawn and draws only what comes into view:
    // the focus frame, which stays at the edge, is drawn anew whole.
    if (hasFocus()) viewport()->update();
}

void RunTextArea::focusInEvent(QFocusEvent* event) {
    QTextEdit::focusInEvent(event);
    viewport()->update();
}

void RunTextArea::focusOutEvent(QFocusEvent* event) {
    QTextEdit::focusOutEvent(event);
    viewport()->update();
}

void TrimDisplayTextIfNeeded(RunTextArea* area, int64_t limit) {
    if (area) area->trimToLimit(limit);
}
