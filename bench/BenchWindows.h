// What the benchmarks that open the program's windows share: a prompt that never
// blocks, and the windows a user watching the traffic has open.
#ifndef BENCH_BENCHWINDOWS_H
#define BENCH_BENCHWINDOWS_H

#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdio>

#include "core/App.h"
#include "core/Prompt.h"
#include "ui/graphs/RegisterGraphWindows.h"
#include "ui/lists/PlaneModelsWindow.h"
#include "ui/lists/RegisterListWindows.h"
#include "ui/views/RegisterViews.h"

namespace bench {

// Answers every dialog at once: a save dialog with `savePath`, the rest cancelled.
class SilentPrompt final : public IPrompt {
public:
    QString savePath;  // what a save dialog answers
    void message(const QString& text) override { std::fprintf(stderr, "message box: %s\n", qPrintable(text)); }
    int ask(const QString&, const QStringList&, int cancel) override { return cancel; }
    QStringList openFiles(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&) override { return savePath; }
    QString selectFolder(const QString&, const QString&) override { return {}; }
    bool pickColour(const QString&, QColor&) override { return false; }
};

// The windows a user watching the traffic has open besides the main window: the
// five lists (the planes of "Unknown"), the message types, the per-minute graph,
// the kiosk and messages windows on a label, a plane (none when empty) and a channel.
inline void openEveryWindow(App& theApp, const QString& label, const QString& plane, int64_t kHz) {
    registerViewWindows(theApp);
    registerGraphWindows(theApp);
    registerListWindows(theApp);
    for (AppWindow w : {AppWindow::Planes, AppWindow::Flights, AppWindow::FrequencyList, AppWindow::PlaneModels,
                        AppWindow::MessageList, AppWindow::MessagesPerMinute})
        theApp.registry.show(w);
    WindowPlanesFromModels::open(QStringLiteral("Unknown"));
    MenuWindows& m = theApp.registry.menus;
    callIfSet(m.showKiosk);
    callIfSet(m.openMessagesForLabel, label, QString());
    if (!plane.isEmpty()) callIfSet(m.openMessagesForPlane, plane);
    callIfSet(m.openMessagesForFrequency, kHz);
}

}  // namespace bench

#endif
