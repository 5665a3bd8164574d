#pragma once
// The GUI fixture with the message views registered, and a way to file made-up
// messages in the store as the statistics worker would.
#include <QApplication>
#include <QWidget>

#include "messages/NewLogsThread.h"
#include "tests/support/QStringPrint.h"
#include "tests/ui/UiFixture.h"
#include "ui/views/MessageListWindow.h"
#include "ui/views/MessagesWindow.h"
#include "ui/views/RegisterViews.h"
#include "ui/views/WindowKiosk.h"


// A message as message processing files it: the tail in seven characters, the
// label as the third field, CR LF line ends.
inline QString acarsMessage(const QString& tail, const QString& label, const QString& text) {
    return tail.rightJustified(7, QLatin1Char('.')) + QStringLiteral("  ") + label + QStringLiteral(" Mode:2 Block:A Ack:! [1]\r\n") + text +
           QStringLiteral("\r");
}

inline void file(SummaryStore& store, const QString& tail, const QString& flight, const QString& label, int64_t kHz,
                 const QString& text) {
    LogClass e;
    e.dt = Date1904::fromTotalSeconds(100);
    e.plane = tail;
    e.flight = flight;
    e.msg = acarsMessage(tail, label, text);
    e.frequencykHz = kHz;
    std::lock_guard<StoreMutex> lock(store.mutex);
    NewLogsThread::applyEntry(store, e, {});
}

template <typename W>
std::vector<W*> openWindows() {
    std::vector<W*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* x = qobject_cast<W*>(w)) out.push_back(x);
    return out;
}

class ViewsTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        registerViewWindows(app_);
    }
    void TearDown() override {
        for (auto* w : openWindows<MessagesWindow>()) delete w;
        delete MessageListWindow::existing();
        delete WindowKiosk::existing();
        UiTest::TearDown();
    }
    // Makes `w` the window the menus act on.
    void front(QWidget* w) {
        bar().setFrontWindowProvider([w] { return w; });
    }
};
