#pragma once
// A read-only view of a long, growing plain text: the messages window's text.
//
// It keeps the text and where each line starts, and lays out only the lines on
// screen, so appending costs time in proportion to the text appended and a
// text of hundreds of thousands of messages opens at once. Lines wrap at the
// view's width. The keys of a read-only text view scroll it (the arrows,
// Page Up/Down, Space, Home/End with or without Ctrl), and so does the wheel,
// by the rows the lines wrap into: a line taller than the view is read row by
// row. The scroll bar moves by lines. The mouse selects text (press and drag,
// Shift+click extends), and the selection or all of the text can be copied.
// While the view holds the focus a frame inside its edge shows it.
#include <QAbstractScrollArea>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

class QTextLayout;

class MessageTextView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit MessageTextView(QWidget* parent = nullptr);
    ~MessageTextView() override;

    // Appends at the end; CR LF, CR and LF each end a line. Never scrolls.
    void appendText(QString text);
    // The whole text, lines ended by "\n".
    const QString& toPlainText() const { return text_; }
    qsizetype lineCount() const { return qsizetype(starts_.size()); }
    // The first line shown, and the first of its rows shown (a line wrapped
    // into several rows may begin above the view).
    qsizetype topLine() const;
    int topRow() const { return topRow_; }
    // The offsets [first, second) of the text whose rows are wholly in view.
    std::pair<qsizetype, qsizetype> wholeRowsShown();

    bool hasSelection() const { return anchor_ != cursor_; }
    QString selectedText() const;
    void selectAll();
    void clearSelection();
    // Puts the selection on the clipboard.
    void copy() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Shown {
        qsizetype line;
        int top;
        std::unique_ptr<QTextLayout> layout;
    };
    // A place in the text: a line and one of the rows it wraps into.
    struct Place {
        qsizetype line = 0;
        int row = 0;
        bool operator<(const Place& o) const { return line != o.line ? line < o.line : row < o.row; }
        bool operator==(const Place& o) const { return line == o.line && row == o.row; }
    };
    // The tops of the rows a line wraps into, and its height.
    std::vector<int> rowTops(qsizetype line, int* height) const;
    // Moves the first row shown `rows` rows down (up when negative), within the text.
    void scrollRows(int rows);
    void scrollTo(Place place);
    // The rows wholly in view, less one: what a page moves.
    int pageRows() const;
    qsizetype lineStart(qsizetype line) const { return starts_[size_t(line)]; }
    qsizetype lineLength(qsizetype line) const;
    std::unique_ptr<QTextLayout> layoutLine(qsizetype line, int* height) const;
    int textWidth() const;
    void updateScrollRange();
    void layoutShown();
    qsizetype offsetAt(const QPoint& pos);

    QString text_;
    std::vector<qsizetype> starts_;  // start of every line; a line ends at the next start's "\n"
    bool endsWithCr_ = false;        // the last text appended ended in CR (an LF next is its pair)
    qsizetype anchor_ = 0, cursor_ = 0;
    bool selecting_ = false;
    std::vector<Shown> shown_;  // the lines on screen, laid out
    int topRow_ = 0;            // the first row shown of the top line
    Place last_;                // the furthest place the top can go: the text's last row at the bottom
    bool placing_ = false;      // the view moves its own scroll bar
    int wheelRemainder_ = 0;    // wheel turn not yet a whole row, in eighths of a degree times rows a notch
};
