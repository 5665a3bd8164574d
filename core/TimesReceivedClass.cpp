/*
 * Builds a message-count graph for one frequency, or for all frequencies when it is 0. The counter
 * holds both the graph and its scatter series.
 */
#include "core/TimesReceivedClass.h"

#include "core/TextUtil.h"
#include "graphs/GTGraph.h"
#include "graphs/GTSeries.h"

QString TimesReceivedClass::title(double frequency) {
    // Exact zero is the all-frequencies case.
    if (frequency == 0) return QStringLiteral("ACARS Messages Per Minute All Frequencies");
    // 131.55 gives "ACARS Messages Per Minute 131.550 MHz".
    return QStringLiteral("ACARS Messages Per Minute ") + text::formatZeroDot000(frequency) + QStringLiteral(" MHz");
}

TimesReceivedClass TimesReceivedClass::withGraph(double frequency) {
    TimesReceivedClass counter;
    counter.frequency = frequency;
    auto graph = std::make_shared<GTGraph>();
    graph->text(title(frequency));
    graph->textSize(24);
    graph->titleBottomMargin(10);
    graph->textColor = Qt::black;
    graph->textFont = QStringLiteral("Times");
    graph->titleVisible = true;
    graph->marginRight = 20;
    graph->backColor = Qt::white;
    graph->hasBackColor = true;

    auto series = std::make_shared<GTSeries>(GTSeries::kScatter);
    series->GridPenSize(1);
    series->GridPenColor(Qt::black);
    series->Name(QStringLiteral("scroller"));
    series->PenColor(QColor(0, 0, 255));
    series->PlotSymbol(3);
    series->PlotSymbolSize(3);
    series->XGridVisible(true);
    series->YGridVisible(true);
    GTAxis& time = series->XAxis();
    time.text(QStringLiteral("Time"));
    time.top(false);
    time.ticksAreValues(false);
    time.tickLabelsVisible(true);
    time.myTickType = 2;
    GTAxis& count = series->YAxis();
    count.text(QStringLiteral("ACARS Messages Per Minute"));
    count.right(false);
    count.tickLabelsVisible(true);
    count.tickLabelsVertical(false);
    // The series is attached before both pointers are moved into the counter, so the graph and the
    // counter share it.
    graph->addSeries(series);

    counter.timesReceivedGraph = std::move(graph);
    counter.timesReceivedSeries = std::move(series);
    return counter;
}
