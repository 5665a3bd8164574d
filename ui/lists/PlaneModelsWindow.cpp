/*
 * Builds two list windows from the summary store. The aircraft-models list exists at most once,
 * through gWindow. Opening one of its rows creates a separate WindowPlanesFromModels for that
 * model. Each of those windows keeps its model in theModel_ and fills through a closure that
 * carries a copy of it.
 */
#include "ui/lists/PlaneModelsWindow.h"

#include "core/App.h"
#include "ui/shared/SingleWindow.h"
#include "ui/placement/WindowPlacement.h"

namespace {
// Only the models list has a holder here; planes-of-model windows have none, so each open() makes
// another.
SingleWindow<PlaneModelsWindow> gWindow;

ListWindow::Design modelsDesign() {
    ListWindow::Design d;
    d.title = QStringLiteral("Aircraft Models");
    d.size = QSize(590, 514);
    d.headings = {QStringLiteral("Aircraft Model"), QStringLiteral("Planes"), QStringLiteral("Msgs")};
    d.columnWidths = QStringLiteral("*,70,70");
    // Columns from index 1 on, Planes and Msgs, are marked numeric.
    d.numeric = lists::numericFrom(1);
    d.slot = appwindows::slot(AppWindow::PlaneModels);
    return d;
}

ListWindow::Design planesOfModelDesign() {
    ListWindow::Design d;
    d.title = QStringLiteral("Planes From Model");
    d.size = QSize(600, 400);
    d.headings = {QStringLiteral("Planes"), QStringLiteral("Msgs")};
    d.columnWidths = QStringLiteral("*,70");
    d.numeric = lists::numericFrom(1);
    // Every planes-of-model window uses the same placement slot, kPlanesOfModel.
    d.slot = placement::kPlanesOfModel;
    return d;
}
}  // namespace

PlaneModelsWindow::PlaneModelsWindow() : ListWindow(modelsDesign()) {}

PlaneModelsWindow::~PlaneModelsWindow() {
    gWindow.release(this);
}

PlaneModelsWindow& PlaneModelsWindow::instance() {
    return gWindow.get([] { return new PlaneModelsWindow; }, [](PlaneModelsWindow& w) {
        w.Event_Open();
        w.show();
    });
}

PlaneModelsWindow* PlaneModelsWindow::existing() { return gWindow.existing(); }

ListWindow::Content PlaneModelsWindow::gather() {
    auto entries = readStore([](const SummaryStore& s) { return lists::gatherModels(s); });
    Content c{lists::modelRows(std::move(entries)), QString()};
    c.title = lists::modelsTitle(c.rows.rowCount());
    return c;
}

// This opens a new window each time, even for a model that already has one open.
void PlaneModelsWindow::openRow(const QString& model) { WindowPlanesFromModels::open(model); }

// ---------------------------------------------------------------------------

WindowPlanesFromModels::WindowPlanesFromModels() : ListWindow(planesOfModelDesign()) {}

WindowPlanesFromModels* WindowPlanesFromModels::open(const QString& model) {
    auto* w = new WindowPlanesFromModels;
    w->Event_Open(false);  // filled by init
    w->show();
    // init runs after show. It replaces the design title with the model's name and fills the list.
    w->init(model);
    return w;
}

void WindowPlanesFromModels::init(const QString& model) {
    theModel_ = model;
    setWindowTitle(model);
    UpdateTheList();
}

// gather runs the same closure that gatherer returns, so both paths fill the list alike.
ListWindow::Content WindowPlanesFromModels::gather() { return gatherer()(); }

std::function<ListWindow::Content()> WindowPlanesFromModels::gatherer() const {
    // The model is copied into the closure, so the closure reads no member of the window and goes
    // to app().stats.store directly.
    return [model = theModel_] {
        const auto entries = lists::gatherPlanesOfModelInSlices(app().stats.store, model);
        // The same entries feed both the rows and the title.
        return Content{lists::planesOfModelRows(entries), lists::planesOfModelTitle(model, entries)};
    };
}

void WindowPlanesFromModels::openRow(const QString& plane) { callIfSet(app().registry.menus.openMessagesForPlane, plane); }
