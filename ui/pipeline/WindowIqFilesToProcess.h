#pragma once
// "I/Q Files Awaiting Processing": the recordings waiting in the queue, one row
// each, and the estimated time left in the title. Display only; it changes when
// it opens and when the pipeline asks it to refresh. At most one exists.
#include <QWidget>
#include <functional>

class MenuBarHost;
class ProcessingDriver;
class QLabel;
class QListWidget;
namespace placement { class WindowPlacement; }

class WindowIqFilesToProcess : public QWidget {
    Q_OBJECT
public:
    // How the window reaches the driver whose queue it shows (the main window's).
    using DriverSource = std::function<ProcessingDriver&()>;

    // The open queue window, or a new one (opened and shown).
    static WindowIqFilesToProcess& instance(const DriverSource& driver);
    // The open queue window, or null; never creates one.
    static WindowIqFilesToProcess* existing();

    ~WindowIqFilesToProcess() override;

    // Rebuilds the rows and the title from the queue.
    void UpdateList();
    QListWidget* list() const { return listbox1_; }
    // The line an empty list shows in its place.
    const QLabel* emptyNote() const { return emptyNote_; }
    const MenuBarHost& menuBarHost() const { return *menuBar_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WindowIqFilesToProcess(DriverSource driver);
    void Event_Open();
    void SetOurPositionFromSaved();

    DriverSource driver_;
    QListWidget* listbox1_ = nullptr;
    QLabel* emptyNote_ = nullptr;
    MenuBarHost* menuBar_ = nullptr;
    placement::WindowPlacement* placement_ = nullptr;
};
