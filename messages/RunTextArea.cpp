/*
 * Shows appended text in a read-only text area and trims it from the front to a character limit.
 * In TrimBy::Runs mode each append records, in runs_, how many characters it inserted, and
 * trimming drops whole runs oldest first; otherwise it drops whole lines (text blocks). runs_
 * matches the document only while text enters through appendRun or appendLine and leaves through
 * clearText or trimming.
 */
#include "messages/RunTextArea.h"

#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "core/App.h"

RunTextArea::RunTextArea(TrimBy trimBy, QWidget* parent) : QTextEdit(parent), trimBy_(trimBy) {
    setReadOnly(true);
    setUndoRedoEnabled(false);  // the undo stack would otherwise keep every trimmed run
}

void RunTextArea::appendRun(const StyledRun& run) {
    QTextCharFormat format;
    // Only the given font, size and colour are set on the fresh format; the weight is always set.
    if (!run.font.isEmpty()) format.setFontFamilies(QStringList{run.font});
    if (run.size > 0) format.setFontPointSize(double(run.size));
    if (run.colour.isValid()) format.setForeground(run.colour);
    format.setFontWeight(run.bold ? QFont::Bold : QFont::Normal);

    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    const int64_t start = cursor.position();
    cursor.insertText(run.text, format);
    // The length comes from cursor positions, so it counts the characters as the document stored
    // them.
    if (trimBy_ == TrimBy::Runs) runs_.push_back(cursor.position() - start);
}

void RunTextArea::appendLine(const QString& line) {
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    const int64_t start = cursor.position();
    cursor.insertText(line + QLatin1Char('\n'), QTextCharFormat());
    // Example: the line "abc" records 4, its newline included.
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

bool RunTextArea::dropFirstRun() {
    if (runs_.empty()) return false;
    const int64_t length = textLength();
    // Clamping makes a recorded run longer than the remaining text remove only what is left. A
    // zero-length run is popped without touching the document.
    const int64_t n = std::min(runs_.front(), length);
    runs_.pop_front();
    if (n <= 0) return true;
    QTextCursor cursor(document());
    cursor.setPosition(0);
    cursor.setPosition(int(n), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    return true;
}

bool RunTextArea::dropFirstLine() {
    QTextCursor cursor(document());
    cursor.setPosition(0);
    // Selects up to the start of the second block, or to the end when there is only one block.
    // Without a selection the document is empty and nothing is dropped.
    if (!cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor))
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    if (!cursor.hasSelection()) return false;
    cursor.removeSelectedText();
    return true;
}

void RunTextArea::trimToLimit(int64_t limit) {
    if (limit < 0) limit = 0;
    int64_t length = textLength();
    if (length == 0) runs_.clear();  // emptied from outside
    // Example: limit 10 with runs of 6, 6 and 6 (length 18): two drops leave 6, and the loop
    // stops.
    while (length > limit) {
        const bool dropped = trimBy_ == TrimBy::Runs ? dropFirstRun() : dropFirstLine();
        if (!dropped) break;
        const int64_t after = textLength();
        if (after >= length && runs_.empty()) break;  // nothing left that could shrink it
        length = after;
    }
    if (length == 0) runs_.clear();
}

void RunTextArea::scrollToEnd() { App::ScrollTextAreaToEnd(this); }

// A null area is ignored.
void TrimDisplayTextIfNeeded(RunTextArea* area, int64_t limit) {
    if (area) area->trimToLimit(limit);
}
