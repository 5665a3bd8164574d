#include "ui/messages/RunTextArea.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "core/App.h"

namespace {

QTextCharFormat formatOf(const StyledRun& run) {
    QTextCharFormat format;
    if (!run.font.isEmpty()) format.setFontFamilies(QStringList{run.font});
    if (run.size > 0) format.setFontPointSize(double(run.size));
    if (run.colour.isValid()) format.setForeground(run.colour);
    format.setFontWeight(run.bold ? QFont::Bold : QFont::Normal);
    return format;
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
    cursor.insertText(run.text, formatOf(run));  // one edit, line ends and all
    if (trimBy_ == TrimBy::Runs) runs_.push_back(cursor.position() - start);
}

void RunTextArea::appendLine(const QString& line) {
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    const int64_t start = cursor.position();
    cursor.insertText(line + QLatin1Char('\n'), QTextCharFormat());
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

void TrimDisplayTextIfNeeded(RunTextArea* area, int64_t limit) {
    if (area) area->trimToLimit(limit);
}
