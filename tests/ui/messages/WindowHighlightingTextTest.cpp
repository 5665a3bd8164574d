#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include "core/App.h"
#include "tests/support/ScaledAppFont.h"
#include "tests/support/TextRects.h"
#include "ui/messages/WindowHighlightingText.h"

namespace {

class HighlightWindow : public ::testing::Test {
protected:
    void SetUp() override {
        a.prefs.prefsHighlightText = true;
        a.prefs.prefsMinimumHighlightScore = 3;
        a.prefs.prefsHideBelowScore = QStringLiteral(" 5");
        a.prefs.prefsMaxWordLenScore = QStringLiteral("x");
        a.prefs.prefsHighlightWords = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                                 QStringLiteral("E")};
        a.prefs.prefsHighlightWordScores = {1, 2, 3, 4, 5, 99};  // one more score than words
    }
    int rowY(WindowHighlightingText& w, int row) { return w.ListboxSetup->rowViewportPosition(row) + 2; }
    void editCell(WindowHighlightingText& w, int row, int column, const QString& text) {
        w.ListboxSetup->item(row, column)->setText(text);  // as the user's edit does
    }
    App a;
};

TEST_F(HighlightWindow, OpenAndCloseChangesNothing) {
    const QStringList words = a.prefs.prefsHighlightWords;
    const auto scores = a.prefs.prefsHighlightWordScores;
    {
        WindowHighlightingText w(a);
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Text To Highlight"));
        EXPECT_EQ(w.ListboxSetup->rowCount(), 5);
        EXPECT_EQ(w.ListboxSetup->item(4, 1)->text(), QStringLiteral("5"));
        EXPECT_EQ(w.TextFieldHideBelow->text(), QStringLiteral(" 5"));
        EXPECT_EQ(w.TextFieldMinScore->text(), QStringLiteral("3"));
        EXPECT_TRUE(w.CheckBoxHighlight->isChecked());
    }
    EXPECT_EQ(a.prefs.prefsHighlightWords, words);
    EXPECT_EQ(a.prefs.prefsHighlightWordScores, scores);  // the extra score survives until a change
    EXPECT_EQ(a.prefs.prefsMinimumHighlightScore, 3);
    EXPECT_EQ(a.prefs.prefsHideBelowScore, QStringLiteral(" 5"));
    EXPECT_EQ(a.prefs.prefsMaxWordLenScore, QStringLiteral("x"));
}

TEST_F(HighlightWindow, ContextMenuAddAndDelete) {
    WindowHighlightingText w(a);
    w.show();
    EXPECT_FALSE(w.ListboxSetup_ConstructContextualMenu(-1, 5));
    EXPECT_EQ(w.contextualRow, -1);

    const auto below = w.ListboxSetup_ConstructContextualMenu(5, rowY(w, 4) + 200);
    ASSERT_TRUE(below);
    EXPECT_EQ(*below, (std::vector<WindowHighlightingText::ContextItem>{WindowHighlightingText::ItemAdd}));

    w.ListboxSetup->selectRow(0);
    const auto onRow = w.ListboxSetup_ConstructContextualMenu(5, rowY(w, 2));
    ASSERT_TRUE(onRow);
    EXPECT_EQ(onRow->size(), 2u);
    EXPECT_FALSE(w.ListboxSetup_ContextualMenuAction(WindowHighlightingText::ItemDelete));
    EXPECT_EQ(a.prefs.prefsHighlightWords, (QStringList{"A", "B", "D", "E"}));
    EXPECT_EQ(a.prefs.prefsHighlightWordScores, (QVector<int64_t>{1, 2, 4, 5}));

    w.ListboxSetup_ContextualMenuAction(WindowHighlightingText::ItemAdd);
    EXPECT_EQ(a.prefs.prefsHighlightWords.back(), QStringLiteral("Text"));
    EXPECT_EQ(a.prefs.prefsHighlightWordScores.back(), 1);
}

TEST_F(HighlightWindow, CellsAndFieldsStoredAtOnce) {
    {
        WindowHighlightingText w(a);
        struct Case { const char* cell; int64_t stored; const char* reopened; };
        const Case cases[] = {{"2.9", 2, "2"}, {"-1.5", -1, "-1"}, {"abc", 0, "0"}, {"", 0, "0"}};
        for (int i = 0; i < 4; ++i) editCell(w, i, 1, QString::fromLatin1(cases[i].cell));
        editCell(w, 4, 0, QString());
        for (int i = 0; i < 4; ++i) EXPECT_EQ(a.prefs.prefsHighlightWordScores[i], cases[i].stored) << cases[i].cell;
        EXPECT_EQ(a.prefs.prefsHighlightWordScores.size(), 5);
        EXPECT_EQ(a.prefs.prefsHighlightWords[4], QString());

        w.TextFieldMinScore->setText(QStringLiteral("x"));
        EXPECT_EQ(a.prefs.prefsMinimumHighlightScore, 0);
        w.TextFieldMinScore->setText(QStringLiteral("7.8"));
        EXPECT_EQ(a.prefs.prefsMinimumHighlightScore, 7);
        w.TextFieldHideBelow->setText(QStringLiteral(" 9"));
        EXPECT_EQ(a.prefs.prefsHideBelowScore, QStringLiteral(" 9"));
        w.CheckBoxAlert->setChecked(true);
        EXPECT_TRUE(a.prefs.prefsAlertText);
    }
    WindowHighlightingText again(a);
    EXPECT_EQ(again.ListboxSetup->item(0, 1)->text(), QStringLiteral("2"));
    EXPECT_EQ(again.ListboxSetup->item(1, 1)->text(), QStringLiteral("-1"));
    EXPECT_EQ(again.TextFieldMinScore->text(), QStringLiteral("7"));
}

// The two "add score:" fields take whole numbers only, as the rules read them:
// letters, points and a second sign are refused as they are typed, and so is a
// digit past the 64-bit range. A stored text that is no whole number shows as
// the number it reads as, and stays stored as it is until the field is changed.
TEST_F(HighlightWindow, RuleScoresTakeWholeNumbersOnly) {
    const struct {
        const char* stored;
        const char* shown;
    } loads[] = {{"x", "0"}, {"5x", "5"}, {"2.9", "2"}, {"-1.5", "-1"}, {" 7", "7"}, {"", ""}, {"-12", "-12"},
                 {"99999999999999999999", "9223372036854775807"}};
    for (const auto& k : loads) {
        SCOPED_TRACE(k.stored);
        a.prefs.prefsNumLetRatioScore = a.prefs.prefsMaxWordLenScore = QString::fromLatin1(k.stored);
        WindowHighlightingText w(a);
        EXPECT_EQ(w.TextFieldNumLetRatioScore->text(), k.shown);
        EXPECT_EQ(w.TextField3MaxWordLenScore->text(), k.shown);
        EXPECT_EQ(a.prefs.prefsNumLetRatioScore, k.stored);
        EXPECT_EQ(a.prefs.prefsMaxWordLenScore, k.stored);
    }

    WindowHighlightingText w(a);
    const struct {
        const char* typed;
        const char* kept;
    } typing[] = {{"a1b-2.5c", "125"}, {"-40", "-40"}, {"-", "-"}, {"--3", "-3"}, {"1e3", "13"},
                  {"99999999999999999999", "999999999999999999"}, {"-99999999999999999999", "-999999999999999999"}};
    for (QLineEdit* field : {w.TextFieldNumLetRatioScore, w.TextField3MaxWordLenScore}) {
        QString* setting = field == w.TextFieldNumLetRatioScore ? &a.prefs.prefsNumLetRatioScore : &a.prefs.prefsMaxWordLenScore;
        for (const auto& k : typing) {
            SCOPED_TRACE(k.typed);
            field->clear();
            QTest::keyClicks(field, QString::fromLatin1(k.typed));
            EXPECT_EQ(field->text(), k.kept);
            EXPECT_EQ(*setting, k.kept);
        }
    }
    // The other fields keep what the user types, as their settings are texts read by their leading number.
    QTest::keyClicks(w.TextFieldHideBelow, QStringLiteral("x"));
    EXPECT_TRUE(a.prefs.prefsHideBelowScore.endsWith(QLatin1Char('x')));
}

TEST_F(HighlightWindow, EmptyListThenAdd) {
    a.prefs.prefsHighlightWords.clear();
    a.prefs.prefsHighlightWordScores.clear();
    WindowHighlightingText w(a);
    EXPECT_EQ(w.ListboxSetup->rowCount(), 0);
    w.ListboxSetup_ContextualMenuAction(WindowHighlightingText::ItemAdd);
    EXPECT_EQ(a.prefs.prefsHighlightWords, QStringList{QStringLiteral("Text")});
    EXPECT_EQ(a.prefs.prefsHighlightWordScores, QVector<int64_t>{1});
}

// Opened and shown, the list's columns are 75 % and 25 % of its inner width and
// each label holds its text at the platform font, even a larger one, ending
// before its field.
TEST_F(HighlightWindow, ColumnsShareTheListAndLabelsHoldTheirText) {
    for (double scale : {1.0, 1.3}) {
        const ScaledAppFont font(scale);
        WindowHighlightingText w(a);
        w.show();
        QApplication::processEvents();
        const int inner = w.ListboxSetup->viewport()->width();
        EXPECT_GT(inner, 300) << scale;
        EXPECT_EQ(w.ListboxSetup->columnWidth(0), inner * 3 / 4) << scale;
        EXPECT_EQ(w.ListboxSetup->columnWidth(0) + w.ListboxSetup->columnWidth(1), inner) << scale;
        const QFontMetrics heading(w.ListboxSetup->horizontalHeader()->font());
        EXPECT_GT(w.ListboxSetup->columnWidth(1), heading.horizontalAdvance(QStringLiteral("Score"))) << scale;

        const std::pair<QLabel*, QLineEdit*> rows[] = {
            {w.Label1, w.TextFieldMinScore},         {w.Label2, w.TextFieldHideBelow},
            {w.Label3, w.TextFieldNumLetRatioSize},  {w.Label4, w.TextFieldNumLetRatioScore},
            {w.Label5, w.TextField3MaxWordLenSize},  {w.Label6, w.TextField3MaxWordLenScore},
        };
        for (const auto& [label, field] : rows) {
            const QString text = label->text();
            EXPECT_GE(label->contentsRect().width(), QFontMetrics(label->font()).horizontalAdvance(text))
                << text.toStdString() << " " << scale;
            EXPECT_GE(label->x(), 0) << text.toStdString();
            EXPECT_LT(label->geometry().right(), field->x()) << text.toStdString();
            EXPECT_EQ(label->y(), field->y()) << text.toStdString();
        }
        // the right half stands beyond the left one
        EXPECT_LT(w.TextFieldNumLetRatioSize->geometry().right(), w.Label4->x()) << scale;
    }
}

// At the design's font and at one a quarter and a half larger, no control
// covers another's text, each check box and label holds its text, and the
// window grows with the font.
TEST_F(HighlightWindow, NoTextIsCoveredOrCutAtLargerDesktopFonts) {
    for (double scale : {1.0, 1.25, 1.5}) {
        const ScaledAppFont font(scale);
        WindowHighlightingText w(a);
        w.show();
        QApplication::processEvents();
        if (scale == 1.0) {
            EXPECT_EQ(w.client->size(), QSize(390, 496));
        }
        EXPECT_GE(w.client->width(), int(390 * scale * 0.99)) << scale;
        EXPECT_GE(w.client->height(), int(496 * scale * 0.99)) << scale;
        const QStringList faults = textrects::faults(&w);
        EXPECT_TRUE(faults.isEmpty()) << scale << ":\n" << faults.join('\n').toStdString();
        // the fields of the right half stay inside the window
        EXPECT_LE(w.TextFieldHideBelow->geometry().right(), w.client->width()) << scale;
        // every text above the list keeps the window's left margin, the widest
        // label ("Number/Letter Ratio >=") too
        const int margin = w.CheckBoxHighlight->x();
        EXPECT_GE(margin, int(12 * scale)) << scale;
        for (const QWidget* c : w.client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const std::optional<textrects::Text> t = textrects::drawnText(c);
            if (!t) continue;
            EXPECT_GE(textrects::inWindow(c, w.client, t->text).left(), margin)
                << textrects::describe(c).toStdString() << " at " << scale;
        }
    }
}

}  // namespace
