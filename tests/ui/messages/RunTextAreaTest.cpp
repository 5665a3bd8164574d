#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTextCursor>
#include <QTextDocument>

#include "ui/messages/RunTextArea.h"

namespace {

StyledRun run(const QString& text, bool bold = false) {
    StyledRun r;
    r.text = text;
    r.font = QStringLiteral("Courier");
    r.size = 12;
    r.colour = bold ? QColor(255, 0, 0) : QColor(0, 0, 0);
    r.bold = bold;
    return r;
}

TEST(RunTextArea, DropsWholeRunsFromTheFront) {
    RunTextArea area;
    area.appendRun(run(QStringLiteral("first\r\nmessage\r\n\n")));  // CR LF shows as one line end
    area.appendRun(run(QStringLiteral("second\n\n"), true));
    area.appendRun(run(QStringLiteral("third\n\n")));
    EXPECT_EQ(area.textLength(), 15 + 8 + 7);

    area.trimToLimit(30);  // within the limit: unchanged
    EXPECT_EQ(area.runCount(), 3u);
    area.trimToLimit(29);  // one over: the oldest run goes
    EXPECT_EQ(area.runCount(), 2u);
    EXPECT_EQ(area.toPlainText(), QStringLiteral("second\n\nthird\n\n"));
    // The remaining run keeps its look.
    QTextCursor c(area.document());
    c.setPosition(1);
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);

    area.trimToLimit(0);
    EXPECT_EQ(area.textLength(), 0);
    EXPECT_EQ(area.runCount(), 0u);
}

// A run's line ends, whatever their kind, show and copy as they would one by one,
// count the same and go with their run; a run stays one paragraph (its last line
// end closes it), so an area holds a paragraph a message rather than one a line.
TEST(RunTextArea, LineEndsOfARunShowCountAndGoAsTheyAre) {
    const QStringList texts = {QStringLiteral("a\rb\r\n\n"), QStringLiteral("c\nd\r\re"),
                               QStringLiteral("no line end"), QStringLiteral("\n"),
                               QStringLiteral("f\r\ng") + QChar(QChar::ParagraphSeparator) + QStringLiteral("h\r\n"),
                               QStringLiteral("\r\n\r\nlast\r")};
    RunTextArea area;
    QTextDocument plain;  // the same text inserted as it comes
    std::vector<int> lengths;
    for (const QString& text : texts) {
        area.appendRun(run(text));
        QTextCursor c(&plain);
        c.movePosition(QTextCursor::End);
        const int before = c.position();
        c.insertText(text);
        lengths.push_back(c.position() - before);
    }
    EXPECT_EQ(area.toPlainText(), plain.toPlainText());
    EXPECT_EQ(area.document()->characterCount(), plain.characterCount());
    EXPECT_LE(area.document()->blockCount(), int(texts.size()) + 1);
    // Copied as the user copies it: every line end a plain line feed.
    area.selectAll();
    area.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), plain.toPlainText());

    // Dropping the first two runs leaves the text the others make.
    area.trimToLimit(area.textLength() - lengths[0] - lengths[1] + 1);
    EXPECT_EQ(area.runCount(), texts.size() - 2);
    QTextDocument rest;
    QTextCursor c(&rest);
    for (qsizetype i = 2; i < texts.size(); ++i) c.insertText(texts[i]);
    EXPECT_EQ(area.toPlainText(), rest.toPlainText());
}

TEST(RunTextArea, FortyThousandCharacters) {
    RunTextArea area;
    const QString chunk = QString(999, QLatin1Char('x')) + QLatin1Char('\n');
    for (int i = 0; i < 40; ++i) area.appendRun(run(chunk));
    TrimDisplayTextIfNeeded(&area, 40000);
    EXPECT_EQ(area.runCount(), 40u);
    area.appendRun(run(QStringLiteral("y")));
    TrimDisplayTextIfNeeded(&area, 40000);
    EXPECT_EQ(area.runCount(), 40u);
    EXPECT_EQ(area.textLength(), 39001);
}

TEST(RunTextArea, DebugTabDropsOldestLines) {
    RunTextArea debug(RunTextArea::TrimBy::Lines);
    for (int i = 0; i < 5; ++i) debug.appendLine(QStringLiteral("line %1").arg(i));
    EXPECT_EQ(debug.textLength(), 35);
    debug.trimToLimit(20);
    EXPECT_EQ(debug.toPlainText(), QStringLiteral("line 3\nline 4\n"));
    // A single overlong line without a line end is dropped as a whole, and the trim stops.
    debug.clearText();
    debug.insertPlainText(QString(50, QLatin1Char('z')));
    debug.trimToLimit(20);
    EXPECT_EQ(debug.textLength(), 0);
}

// A file name holding a line end does not split its Debug line: the line is
// one line (one block) and goes whole when the oldest lines are dropped.
TEST(RunTextArea, DebugLineQuotingALineEndStaysOneLine) {
    RunTextArea debug(RunTextArea::TrimBy::Lines);
    debug.appendLine(QStringLiteral("Deleted file /rec/a\nStarting file b.wav"));
    debug.appendLine(QString::fromUtf16(u"Kept file /rec/c\r\u2028d.wav"));
    EXPECT_EQ(debug.document()->blockCount(), 3);  // two lines and the closing empty one
    EXPECT_EQ(debug.toPlainText(),
              QStringLiteral("Deleted file /rec/a\\nStarting file b.wav\nKept file /rec/c\\r\\u2028d.wav\n"));
    debug.trimToLimit(30);
    EXPECT_EQ(debug.toPlainText(), QStringLiteral("Kept file /rec/c\\r\\u2028d.wav\n"));
}

TEST(RunTextArea, TextEmptiedFromOutsideStopsTheTrim) {
    RunTextArea area;
    area.appendRun(run(QStringLiteral("aaaa")));
    area.setPlainText(QString(100, QLatin1Char('b')));  // runs no longer match the text
    area.trimToLimit(10);                                // must end, dropping what it can
    EXPECT_EQ(area.runCount(), 0u);
}

// Runs of 10, 20, 30, 40 and 50 characters: the rule keeps the newest runs whose
// total is within the limit and drops the others in one edit. The bookkeeping stays
// in step: one more run in and one character over, exactly the oldest kept run goes.
TEST(RunTextArea, ManyRunsGoAtOnceLeavingTheNewestThatFit) {
    const QString a(10, 'a'), b(20, 'b'), c(30, 'c'), d(40, 'd'), e(50, 'e'), z(QStringLiteral("z"));
    struct Case {
        int64_t limit;
        QString kept;
        QString afterOneMore;
    };
    const Case cases[] = {
        {150, a + b + c + d + e, b + c + d + e + z},
        {149, b + c + d + e, c + d + e + z},
        {140, b + c + d + e, c + d + e + z},
        {139, c + d + e, d + e + z},
        {90, d + e, e + z},
        {89, e, z},
        {50, e, z},
        {49, {}, {}},
        {0, {}, {}},
    };
    for (const Case& k : cases) {
        RunTextArea area;
        for (const QString& t : {a, b, c, d, e}) area.appendRun(run(t, t == c));
        QSignalSpy edits(area.document(), &QTextDocument::contentsChange);
        area.trimToLimit(k.limit);
        EXPECT_EQ(area.toPlainText(), k.kept) << "limit " << k.limit;
        EXPECT_LE(edits.count(), 1) << "limit " << k.limit;
        area.appendRun(run(z));
        area.trimToLimit(area.textLength() - 1);
        EXPECT_EQ(area.toPlainText(), k.afterOneMore) << "limit " << k.limit;
    }
    // The runs kept keep their look.
    RunTextArea area;
    for (const QString& t : {a, b, c, d, e}) area.appendRun(run(t, t == c));
    area.trimToLimit(139);
    QTextCursor cursor(area.document());
    cursor.setPosition(1);
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);
    cursor.setPosition(31);
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Normal);
}

TEST(RunTextArea, DebugTabDropsManyLinesInOneEdit) {
    RunTextArea debug(RunTextArea::TrimBy::Lines);
    for (int i = 0; i < 1000; ++i) debug.appendLine(QStringLiteral("line %1").arg(i, 4, 10, QLatin1Char('0')));
    QSignalSpy edits(debug.document(), &QTextDocument::contentsChange);
    debug.trimToLimit(25);  // 10 characters a line
    EXPECT_EQ(debug.toPlainText(), QStringLiteral("line 0998\nline 0999\n"));
    EXPECT_EQ(edits.count(), 1);
}

}  // namespace
