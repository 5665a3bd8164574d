// The messages-per-minute window: tick steps fitted to the canvas, the choice of
// counter, the drawing, and the window's single life.
#include <gtest/gtest.h>

#include <QAction>
#include <QTimer>
#include <QtTest/QTest>

#include "RecordingGraphics.h"
#include "core/App.h"
#include "graphs/GTGraph.h"
#include "graphs/GTSeries.h"
#include "graphs/window/MessagesPerMinuteWindow.h"
#include "graphs/window/PerMinuteGraph.h"
#include "graphs/window/RegisterGraphWindows.h"

namespace {

// A counter with a graph and series set up as message processing sets them up.
TimesReceivedClass counterFor(double frequency, std::initializer_list<std::pair<double, double>> minutes) {
    TimesReceivedClass c;
    c.frequency = frequency;
    c.timesReceivedGraph = std::make_shared<GTGraph>();
    c.timesReceivedGraph->titleVisible = true;
    c.timesReceivedGraph->text(QStringLiteral("ACARS Messages Per Minute All Frequencies"));
    c.timesReceivedGraph->textSize(24);
    c.timesReceivedGraph->titleBottomMargin(10);
    c.timesReceivedGraph->marginRight = 20;
    c.timesReceivedGraph->hasBackColor = true;
    c.timesReceivedSeries = std::make_shared<GTSeries>(GTSeries::kScatter);
    c.timesReceivedSeries->PenColor(QColor(0, 0, 255));
    c.timesReceivedSeries->PlotSymbol(3);
    c.timesReceivedSeries->PlotSymbolSize(3);
    c.timesReceivedSeries->XGridVisible(true);
    c.timesReceivedSeries->YGridVisible(true);
    c.timesReceivedSeries->XAxis().text(QStringLiteral("Time"));
    c.timesReceivedSeries->XAxis().myTickType = 2;
    c.timesReceivedSeries->YAxis().text(QStringLiteral("ACARS Messages Per Minute"));
    c.timesReceivedGraph->addSeries(c.timesReceivedSeries);
    for (auto [x, y] : minutes) c.timesReceivedSeries->AddDataValue(x, y);
    return c;
}

// The expected counts are 5 ticks across for a width of 600, 6 for 676 and 18 for 1600, and 10
// ticks down for heights of 400 and 415 and 30 for 1000; each failing check prints the size it was
// given.
TEST(PerMinuteFit, StepsThatFitTheCanvas) {
    struct Size {
        int64_t width, height, nX, nY;
    };
    // below the window's minimum the counts stay at 1: no division by zero or less
    for (const Size& s : {Size{600, 400, 5, 10}, Size{676, 415, 6, 10}, Size{1600, 1000, 18, 30}, Size{100, 50, 1, 1},
                          Size{0, 0, 1, 1}}) {
        EXPECT_EQ(perminute::ticksAcross(s.width), s.nX) << s.width;
        EXPECT_EQ(perminute::ticksDown(s.height), s.nY) << s.height;
    }
    struct Step {
        double span;
        int64_t steps, step;
    };
    // A span of 1800 over 5 steps divides exactly to 360, while 35 over 10 (3.5) and 9 over 10
    // (0.9) come out as 4 and 2, so each expected step is even; a zero or NaN span gives a step of
    // 0.
    for (const Step& s : {Step{1800, 5, 360}, Step{35, 10, 4}, Step{9, 10, 2}, Step{20, 10, 2}, Step{0, 10, 0},
                          Step{std::nan(""), 5, 0}}) {
        EXPECT_EQ(perminute::evenStep(s.span, s.steps), s.step) << s.span;
    }
}

TEST(PerMinuteFit, IncrementsStayRangesReturnToThePoints) {
    // X runs from 3600 to 5400 and Y from 2 to 37, so the spans are 1800 and 35; over 5 ticks
    // across and 10 down at 600 by 400, these give steps of 360 and 4, as in the cases above.
    TimesReceivedClass c = counterFor(0, {{3600, 2}, {4200, 37}, {5400, 9}});
    GTSeries& s = *c.timesReceivedSeries;
    const perminute::Fit f = perminute::fitAxes(s, 600, 400);
    EXPECT_EQ(f.stepX, 360);
    EXPECT_EQ(f.stepY, 4);
    // fitAxes writes the steps into the axes' tick increments as well as returning them.
    EXPECT_EQ(s.XAxis().tickIncrement(), 360);
    EXPECT_EQ(s.YAxis().tickIncrement(), 4);
    // The ranges stay at the data's own extremes and are not widened to whole steps.
    EXPECT_EQ(s.XMin(), 3600);
    EXPECT_EQ(s.XMax(), 5400);
    EXPECT_EQ(s.YMin(), 2);

    // emptied: ranges centred on the last ones, as wide as the steps that fit
    s.myDataPoints.clear();
    s.fixRanges();
    // Centres are (3600+5400)/2 = 4500 and (2+37)/2 = 19.5, which comes out as 19; half-widths are
    // 5×360/2 = 900 and 10×4/2 = 20.
    perminute::fitAxes(s, 600, 400);
    EXPECT_EQ(s.XMin(), 4500 - 900);
    EXPECT_EQ(s.XMax(), 4500 + 900);
    EXPECT_EQ(s.YMin(), 19 - 20);
    EXPECT_EQ(s.YMax(), 19 + 20);

    // A series that never held a point gets no steps and keeps its zero range.
    TimesReceivedClass fresh = counterFor(0, {});
    const perminute::Fit none = perminute::fitAxes(*fresh.timesReceivedSeries, 600, 400);
    EXPECT_EQ(none.stepX, 0);
    EXPECT_EQ(none.stepY, 0);
    EXPECT_EQ(fresh.timesReceivedSeries->XMax(), 0);

    // A flat series has a Y span of 0, which gives a step of 0, and its Y range is left at 5..5
    // rather than widened.
    TimesReceivedClass flat = counterFor(0, {{60, 5}, {120, 5}});
    EXPECT_EQ(perminute::fitAxes(*flat.timesReceivedSeries, 600, 400).stepY, 0);
    EXPECT_EQ(flat.timesReceivedSeries->YMin(), 5);
    EXPECT_EQ(flat.timesReceivedSeries->YMax(), 5);
}

TEST(PerMinuteDrawing, NothingWithoutACounterElseTheWholeChart) {
    // The recorder is the scratch surface here, so text is measured with its known metrics; the
    // factory is cleared again at the end of the test.
    GTSetScratchFactory([] { return std::make_unique<RecordingGraphics>(); });
    std::vector<TimesReceivedClass> counters;
    RecordingGraphics g(600, 400);
    // An empty list, a counter without a graph and an index past the end each return false, and
    // none of them draws anything.
    EXPECT_FALSE(perminute::drawCounter(counters, 0, g, 600, 400));
    counters.push_back(TimesReceivedClass{});  // no graph yet
    EXPECT_FALSE(perminute::drawCounter(counters, 0, g, 600, 400));
    EXPECT_FALSE(perminute::drawCounter(counters, 5, g, 600, 400));
    EXPECT_TRUE(g.ops.empty());

    // a day of minutes from 13:00 on
    const double start = 40000.0 * 86400 + 13 * 3600;
    counters[0] = counterFor(0, {{start, 3}, {start + 60, 12}, {start + 120, 7}});
    ASSERT_TRUE(perminute::drawCounter(counters, 0, g, 600, 400));
    // Each point's symbol is a rectangle bordered in the series' blue pen, so one is counted per
    // point.
    int squares = 0;
    for (const RecordedOp& op : g.of("picture"))
        for (const GTShape& s : op.shapes)
            if (s.kind == GTShape::Rectangle && s.borderColor == QColor(0, 0, 255)) ++squares;
    EXPECT_EQ(squares, 3);
    const QStringList strings = g.calls("string");
    // The title is the first string drawn; calls() puts "@" and the position after each text, so
    // only prefixes are compared.
    EXPECT_TRUE(strings.first().startsWith("ACARS Messages Per Minute All Frequencies@"));
    const auto has = [&strings](const char* prefix) {
        return std::any_of(strings.begin(), strings.end(), [prefix](const QString& s) { return s.startsWith(prefix); });
    };
    EXPECT_TRUE(has("13:00@")) << strings.join(" | ").toStdString();
    EXPECT_TRUE(has("13:02@"));  // the closing label
    EXPECT_TRUE(has("Time@"));
    GTSetScratchFactory({});
}

TEST(PerMinuteDrawing, ThePictureShowsThePointsAndLetsWhiteThrough) {
    const double start = 40000.0 * 86400;
    std::vector<TimesReceivedClass> counters{counterFor(0, {{start, 1}, {start + 60, 20}, {start + 120, 10}})};
    const QColor background(200, 180, 160);
    const QImage image = perminute::canvasPicture(counters, 0, 600, 400, background);
    // The order of the tests matters: a pixel equal to the background is counted as shown before
    // it could be counted as white, blue or dark.
    int blue = 0, shown = 0, dark = 0, white = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c == background) ++shown;
            else if (c == QColor(Qt::white)) ++white;
            else if (c.blue() > 200 && c.red() < 80) ++blue;
            else if (c.value() < 80) ++dark;
        }
    EXPECT_GT(blue, 20);       // segments and squares
    EXPECT_GT(dark, 500);      // title, axes, labels, grid
    EXPECT_GT(shown, 100000);  // the white body and the untouched margins
    // The white chart body appears in the background colour, so no pure white pixel is left.
    EXPECT_EQ(white, 0);
    // With no counters the canvas is plain background.
    EXPECT_EQ(perminute::canvasPicture({}, 0, 600, 400, background).pixelColor(300, 200), background);
}

TEST(PerMinuteMenu, OneItemPerCounterInTheirOrder) {
    std::vector<TimesReceivedClass> counters{counterFor(0, {}), counterFor(131.55, {}), counterFor(131.725, {})};
    // A counter with frequency 0 is listed as "Combined", and the others are listed with three
    // decimals, so 131.55 becomes "131.550".
    EXPECT_EQ(perminute::menuTexts(counters), QStringList({"Combined", "131.550", "131.725"}));
    EXPECT_TRUE(perminute::menuTexts({}).isEmpty());
}

TEST(PerMinuteWindow, OneWindowThatRepaintsEverySecondAndStartsAtTheCombinedGraph) {
    App a;
    a.timesReceived = {counterFor(0, {{60, 1}}), counterFor(131.55, {{60, 1}})};
    // The windows have to be registered before show() can open this one.
    registerGraphWindows(a);
    EXPECT_FALSE(a.windows.isOpen(AppWindow::MessagesPerMinute));
    a.windows.show(AppWindow::MessagesPerMinute);
    MessagesPerMinuteWindow* w = MessagesPerMinuteWindow::existing();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "MessagesPerMinute");
    EXPECT_EQ(w->Timer1()->interval(), 1000);
    EXPECT_TRUE(w->Timer1()->isActive());
    EXPECT_GE(w->Canvas1()->width(), 600);
    EXPECT_EQ(w->graphNumberToDisplay, 0);
    // Showing the window a second time reuses the open window instead of making another.
    a.windows.show(AppWindow::MessagesPerMinute);
    EXPECT_EQ(MessagesPerMinuteWindow::existing(), w);  // still the one

    // Menu item 1 selects the second counter; the repaint then draws that counter.
    w->Canvas1_ContextualMenuAction(1);
    EXPECT_EQ(w->graphNumberToDisplay, 1);
    w->Canvas1()->repaint();

    // its size goes into slot 5
    w->resize(700, 500);
    // The saved width is checked only after the resize event has been processed.
    QCoreApplication::processEvents();
    EXPECT_EQ(a.windowSavedWidth[5], 700);

    w->close();
    QCoreApplication::processEvents();
    // close() only schedules the deletion; DeferredDelete events are delivered here so that
    // existing() returns null afterwards.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(MessagesPerMinuteWindow::existing(), nullptr);
    EXPECT_FALSE(a.windows.isOpen(AppWindow::MessagesPerMinute));
    // A reopened window starts again at the combined graph, index 0.
    a.windows.show(AppWindow::MessagesPerMinute);
    EXPECT_EQ(MessagesPerMinuteWindow::existing()->graphNumberToDisplay, 0);
    // The reopened window is deleted so that it does not outlive the test.
    delete MessagesPerMinuteWindow::existing();
}

}  // namespace
