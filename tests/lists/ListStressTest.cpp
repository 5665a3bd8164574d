// The lists rebuilt again and again while the statistics worker fills the store
// on its own thread: every row is whole (never a plane without its count or a
// model total that disagrees with its planes), and ThreadSanitizer sees no race.
#include <QElapsedTimer>
#include <thread>

#include "UiFixture.h"
#include "StoreFeed.h"
#include "tests/ui/StoreHolder.h"
#include "ui/lists/FrequenciesWindow.h"
#include "ui/shared/ListTableModel.h"
#include "ui/lists/PlaneModelsWindow.h"
#include "ui/lists/PlanesWindow.h"

class ListsWhileTheWorkerRuns : public UiTest {};

TEST_F(ListsWhileTheWorkerRuns, EveryRebuildSeesWholeEntries) {
    NewLogsThread worker(app_.stats);
    worker.start();
    constexpr int kMessages = 4000;
    for (int i = 0; i < kMessages; ++i) {
        app_.stats.toLog.append(storeEntry(QString("N%1").arg(i % 97), QString("UA%1").arg(i % 31), 131500 + 25 * (i % 7),
                                     i % 5 ? QString("MODEL %1").arg(i % 5) : QString(), 3786959109.0 + i));
    }

    PlanesWindow& planes = PlanesWindow::instance();
    FlightsWindow& flights = FlightsWindow::instance();
    FrequenciesWindow& freqs = FrequenciesWindow::instance({});
    PlaneModelsWindow& models = PlaneModelsWindow::instance();
    WindowPlanesFromModels* ofModel = WindowPlanesFromModels::open("MODEL 1");
    const std::vector<ListWindow*> all = {&planes, &flights, &freqs, &models, ofModel};

    QElapsedTimer clock;
    clock.start();
    bool drained = false;
    while (!drained && clock.elapsed() < 60000) {
        drained = app_.stats.toLog.isEmpty();
        for (ListWindow* w : all) w->UpdateTheList();
        // A plane's count is at least one; a model's total is the sum of its planes' counts.
        const lists::ListRows& p = planes.model().rows();
        for (int r = 0; r < p.rowCount(); ++r) ASSERT_GE(p.cell(r, 1).toLongLong(), 1);
        int64_t sum = 0;
        for (int r = 0; r < ofModel->model().rowCount(); ++r) sum += ofModel->model().rows().cell(r, 1).toLongLong();
        EXPECT_TRUE(ofModel->windowTitle().endsWith(" planes " + QString::number(sum) + " messages"));
    }
    worker.stop();
    ASSERT_TRUE(drained);
    for (ListWindow* w : all) w->UpdateTheList();
    EXPECT_EQ(planes.windowTitle(), "97 Planes");
    EXPECT_EQ(flights.windowTitle(), "31 Flights");
    EXPECT_TRUE(freqs.windowTitle().startsWith("7 Frequencies"));
    EXPECT_EQ(models.windowTitle(), "5 Aircraft Models");
    int64_t total = 0;
    for (int r = 0; r < models.model().rowCount(); ++r) total += models.model().rows().cell(r, 2).toLongLong();
    EXPECT_EQ(total, kMessages);
    for (ListWindow* w : all) delete w;
}

// The timer's rebuilds gather on a thread of their own while the worker fills the
// store; once it is done they show what a rebuild on the main thread shows.
TEST_F(ListsWhileTheWorkerRuns, TimerRebuildsGatherBesideTheWorker) {
    NewLogsThread worker(app_.stats);
    worker.start();
    constexpr int kMessages = 6000;
    for (int i = 0; i < kMessages; ++i)
        app_.stats.toLog.append(storeEntry(QString("N%1").arg(i % 3001), QString("UA%1").arg(i % 31), 131500,
                                     QString(), 3786959109.0 + i));

    PlanesWindow& planes = PlanesWindow::instance();
    WindowPlanesFromModels* ofModel = WindowPlanesFromModels::open("Unknown");
    const std::vector<ListWindow*> all = {&planes, ofModel};
    auto settle = [&] {
        for (ListWindow* w : all) w->rebuildFromTimer();
        for (ListWindow* w : all)
            while (w->gatheringInBackground())
                if (!w->putGatheredRowsInPlace()) std::this_thread::yield();
    };
    bool drained = false;
    while (!drained) {
        drained = app_.stats.toLog.isEmpty();
        settle();
        int64_t sum = 0;
        for (int r = 0; r < ofModel->model().rowCount(); ++r) sum += ofModel->model().rows().number(r, 1);
        EXPECT_TRUE(ofModel->windowTitle().endsWith(" planes " + QString::number(sum) + " messages"));
    }
    worker.stop();
    settle();
    auto cells = [](const ListWindow& w) {
        QStringList out;
        for (int r = 0; r < w.model().rowCount(); ++r)
            for (int c = 0; c < w.model().rows().columns(); ++c) out << w.model().rows().cell(r, c);
        return out;
    };
    for (ListWindow* w : all) {
        const QStringList background = cells(*w);
        const QString title = w->windowTitle();
        w->UpdateTheList();
        EXPECT_EQ(cells(*w), background);
        EXPECT_EQ(w->windowTitle(), title);
    }
    EXPECT_EQ(planes.windowTitle(), "3001 Planes");
    EXPECT_EQ(ofModel->windowTitle(), "Unknown 3001 planes 6000 messages");
    for (ListWindow* w : all) delete w;
}

// A holder of the store's lock that the scheduler has taken off its core: the
// store stays busy until the test lets it go. A rebuild meanwhile returns with
// the list as it was and comes back on a later turn of the event loop.
TEST_F(ListsWhileTheWorkerRuns, ARebuildThatFindsTheStoreBusyComesBackOnALaterTurn) {
    feedStore(app_.stats.store, "N1", "UA1", 131550, "MODEL 1");
    PlanesWindow& planes = PlanesWindow::instance();
    FrequenciesWindow& freqs = FrequenciesWindow::instance({});
    PlaneModelsWindow& models = PlaneModelsWindow::instance();
    WindowPlanesFromModels* ofModel = WindowPlanesFromModels::open("MODEL 1");
    const std::vector<ListWindow*> all = {&planes, &freqs, &models, ofModel};
    for (ListWindow* w : all) ASSERT_EQ(w->model().rowCount(), 1) << w->windowTitle().toStdString();
    // Hidden, so that the turns below run timers and paint nothing: Qt's painting
    // threads are not ThreadSanitizer's to judge.
    for (ListWindow* w : all) w->hide();
    feedStore(app_.stats.store, "N2", "UA2", 131725, "MODEL 1");

    StoreHolder holder(app_.stats.store.mutex);
    for (ListWindow* w : all) {
        EXPECT_FALSE(w->UpdateTheList()) << w->windowTitle().toStdString();
        EXPECT_TRUE(w->rebuildPending());
        EXPECT_EQ(w->model().rowCount(), 1);
    }
    EXPECT_TRUE(holder.release());  // no rebuild waited for the holder

    for (ListWindow* w : all)
        while (w->rebuildPending()) QCoreApplication::processEvents();
    EXPECT_EQ(planes.model().rowCount(), 2);
    EXPECT_EQ(freqs.model().rowCount(), 2);
    EXPECT_EQ(models.model().rows().cell(0, 2), "2");
    EXPECT_EQ(ofModel->model().rowCount(), 2);
    for (ListWindow* w : all) delete w;
}
