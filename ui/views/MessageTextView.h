#pragma once
// A read-only view of a long, growing plain text: the messages window's text.
//
// It keeps the text and where each line starts, and lays out only the lines on
// screen, so appending costs time in proportion to the text appended and a
// text of hundreds of thousands of messages opens at once. Lines wrap at the
// view's width; the vertical scroll bar moves by lines. The keys of a read-only
// text view scroll it (the arrows, Page Up/Down, Space, Home/End with or without
// Ctrl). The mouse selects text (press and drag, Shift+click extends), and the
// selection or all of the text can be copied.
#include <QAbstractScrollArea>
#include <QString>
#include <memory>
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
    // The first line shown.
    qsizetype topLine() const;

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

private:
    struct Shown {
        qsizetype line;
        int top;
        std::unique_ptr<QTextLayout> layout;
    };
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
};
