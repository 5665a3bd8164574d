#pragma once
// The planes list (one row per registration heard) and its twin, the flights
// list (one row per flight): the key, its number of messages and the times of
// its first and latest message. Each exists at most once.
#include "ui/shared/ListWindow.h"

// What the two twins share: the rows from one set of sighting dictionaries.
class SightingsListWindow : public ListWindow {
    Q_OBJECT
protected:
    SightingsListWindow(lists::SightingKind kind, const Design& design);
    Content gather() override;
    std::function<Content()> gatherer() const override;
    void openRow(const QString& key) override;

private:
    lists::SightingKind kind_;
};

class PlanesWindow final : public SightingsListWindow {
    Q_OBJECT
public:
    // The open planes list, or a new one (opened, filled and shown).
    static PlanesWindow& instance();
    // The open planes list, or null; never creates one.
    static PlanesWindow* existing();
    ~PlanesWindow() override;

private:
    PlanesWindow();
};

class FlightsWindow final : public SightingsListWindow {
    Q_OBJECT
public:
    static FlightsWindow& instance();
    static FlightsWindow* existing();
    ~FlightsWindow() override;

private:
    FlightsWindow();
};
