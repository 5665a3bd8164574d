/*
 * Builds one list class, SightingsListWindow, for both planes and flights, with kind_ choosing
 * which. The design differs only in title, first heading and placement slot. PlanesWindow and
 * FlightsWindow each exist at most once, through their own holders. Their destructors release
 * themselves from those holders.
 */
#include "ui/lists/PlanesWindow.h"

#include "core/App.h"
#include "ui/shared/SingleWindow.h"
#include "ui/placement/WindowPlacement.h"

namespace {
// There is a separate holder for each kind, so a planes list and a flights list can be open at the
// same time.
SingleWindow<PlanesWindow> gPlanes;
SingleWindow<FlightsWindow> gFlights;

ListWindow::Design sightingsDesign(lists::SightingKind kind) {
    // Any kind other than Planes gets the flights texts and slot.
    const bool planes = kind == lists::SightingKind::Planes;
    ListWindow::Design d;
    d.title = planes ? QStringLiteral("Planes") : QStringLiteral("Flights");
    d.size = QSize(590, 514);
    d.headings = {planes ? QStringLiteral("Tail") : QStringLiteral("Flight"), QStringLiteral("Count"),
                  QStringLiteral("First"), QStringLiteral("Last")};
    d.columnWidths = QStringLiteral("70,70,*,*");
    // Only Count is marked numeric here; First and Last are not.
    d.numeric = lists::numericColumn(1);
    d.widestRows = lists::RowLayout::Sightings;
    d.slot = planes ? appwindows::slot(AppWindow::Planes) : appwindows::slot(AppWindow::Flights);
    return d;
}
}  // namespace

SightingsListWindow::SightingsListWindow(lists::SightingKind kind, const Design& design)
    : ListWindow(design), kind_(kind) {}

ListWindow::Content SightingsListWindow::gather() { return gatherer()(); }

std::function<ListWindow::Content()> SightingsListWindow::gatherer() const {
    // The kind is copied into the closure, so the gathering reads kind_ only once.
    return [kind = kind_] {
        Content c{lists::sightingRows(lists::gatherSightingsInSlices(app().stats.store, kind)), QString()};
        c.title = lists::sightingsTitle(c.rows.rowCount(), kind);
        return c;
    };
}

void SightingsListWindow::openRow(const QString& key) {
    // Planes keys are tails; every other kind opens messages by flight.
    if (kind_ == lists::SightingKind::Planes) callIfSet(app().registry.menus.openMessagesForPlane, key);
    else callIfSet(app().registry.menus.openMessagesForFlight, key);
}

// The kind is given both to the design and to the class, and the two must agree.
PlanesWindow::PlanesWindow() : SightingsListWindow(lists::SightingKind::Planes, sightingsDesign(lists::SightingKind::Planes)) {}

PlanesWindow::~PlanesWindow() {
    gPlanes.release(this);
}

PlanesWindow& PlanesWindow::instance() {
    return gPlanes.get([] { return new PlanesWindow; }, [](PlanesWindow& w) {
        w.Event_Open();
        w.show();
    });
}

PlanesWindow* PlanesWindow::existing() { return gPlanes.existing(); }

FlightsWindow::FlightsWindow()
    : SightingsListWindow(lists::SightingKind::Flights, sightingsDesign(lists::SightingKind::Flights)) {}

FlightsWindow::~FlightsWindow() {
    gFlights.release(this);
}

FlightsWindow& FlightsWindow::instance() {
    return gFlights.get([] { return new FlightsWindow; }, [](FlightsWindow& w) {
        w.Event_Open();
        w.show();
    });
}

FlightsWindow* FlightsWindow::existing() { return gFlights.existing(); }
