#pragma once
// A text area that remembers where each appended run of text begins, so that
// the oldest whole runs (one decoded message each) can be dropped from the front
// to keep the area short. The debug tab, whose lines are not runs, drops its
// oldest lines instead.
//
// Every append and every trim is one edit of the document, so that it is laid
// out once: the cost follows the text added or removed, not the text shown.
// While the area holds the focus a frame inside its edge shows it.
#include <QTextEdit>
#include <cstdint>
#include <deque>

#include "messages/MessageInterfaces.h"

class RunTextArea : public QTextEdit {
    Q_OBJECT
public:
    enum class TrimBy { Runs, Lines };

    explicit RunTextArea(TrimBy trimBy = TrimBy::Runs, QWidget* parent = nullptr);

    // Appends the run at the end of the text, with its font, size, colour and weight.
    void appendRun(const StyledRun& run);
    // Appends the text as one line (control characters shown escaped, see
    // text::oneLine) followed by a line end, in the area's plain look.
    void appendLine(const QString& line);
    // Empties the text and forgets the runs. Use this rather than clear().
    void clearText();

    // Number of characters of the text (a CR LF pair counts as one line end).
    int64_t textLength() const;
    // Number of runs still held (always 0 when trimming by lines).
    size_t runCount() const { return runs_.size(); }

    // Drops whole runs (or lines) from the front while the text is longer than
    // `limit`, all in one edit. Stops when nothing more can be dropped.
    void trimToLimit(int64_t limit);

    // Gives all the text already shown this font (when not empty) and size (when
    // above 0), in one edit; colours and weights stay. A scroll at the end stays there.
    void restyleText(const QString& family, int64_t size);

    // Brings the end of the text into view.
    void scrollToEnd();

protected:
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The characters at the front taken by the fewest oldest runs (lines) that
    // together reach `excess`, or by all there are. runsToDrop forgets the runs it counts.
    int64_t runsToDrop(int64_t excess);
    int64_t linesToDrop(int64_t excess) const;

    TrimBy trimBy_;
    std::deque<int64_t> runs_;  // lengths of the runs, oldest first
};

// Keeps an area at most `limit` characters long by dropping whole runs (lines for
// the debug tab) from its front. Called by the processing tick for every decoder
// tab, the combined tab, the debug tab and the kiosk.
void TrimDisplayTextIfNeeded(RunTextArea* area, int64_t limit);
