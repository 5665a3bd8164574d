#pragma once
// The aircraft-models list: one row per aircraft model heard, with its number
// of planes and of messages (exists at most once); and the planes of one model,
// of which a new window opens for each double-click on a model.
#include "ui/shared/ListWindow.h"

class PlaneModelsWindow final : public ListWindow {
    Q_OBJECT
public:
    // The open aircraft-models list, or a new one (opened, filled and shown).
    static PlaneModelsWindow& instance();
    static PlaneModelsWindow* existing();
    ~PlaneModelsWindow() override;

protected:
    Content gather() override;
    void openRow(const QString& model) override;

private:
    PlaneModelsWindow();
};

class WindowPlanesFromModels final : public ListWindow {
    Q_OBJECT
public:
    // A new window on the model, opened in its remembered place and filled.
    static WindowPlanesFromModels* open(const QString& model);

    // Sets the model, titles the window with it and fills the list.
    void init(const QString& model);
    const QString& theModel() const { return theModel_; }

protected:
    Content gather() override;
    std::function<Content()> gatherer() const override;
    void openRow(const QString& plane) override;

private:
    WindowPlanesFromModels();
    QString theModel_;
};
