// The lists rebuilt again and again while the statistics worker fills the store
// on its own thread: every row is whole (never a plane without its count or a
// model total that disagrees with its planes), and ThreadSanitizer sees no race.
#include <QElapsedTimer>

#include "UiFixture.h"
#include "StoreFeed.h"
#include "ui/lists/FrequenciesWindow.h"
#include "ui/lists/ListTableModel.h"
#include "ui/lists/PlaneModelsWindow.h"
#include "ui/lists/PlanesWindow.h"

class ListsWhileTheWorkerRuns : public UiTest {};

TEST_F(ListsWhileTheWorkerRuns, EveryRebuildSeesWholeEntries) {
    NewLogsThread worker(app_);
    worker.start();
    constexpr int kMessages = 4000;
    for (int i = 0; i < kMessages; ++i) {
        app_.toLog.append(storeEntry(QString("N%1").arg(i % 97), QString("UA%1").arg(i % 31), 131500 + 25 * (i % 7),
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
        drained = app_.toLog.isEmpty();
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
