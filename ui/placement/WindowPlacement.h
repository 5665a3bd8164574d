#pragma once
// Window placement memory: a window keeps its position and size in a numbered
// slot of the application's four placement arrays. Every move stores Left and
// Top, every resize Width and Height, and the window's opening restores them,
// within the box of the attached screens.
#include <QObject>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/AppWindows.h"

class QWidget;

namespace placement {

// Slots of the windows that remember their placement: a window of the window
// table has its row's slot (appwindows::slot in core/AppWindows.h); the windows
// opened once per key share one slot per kind.
enum Slot : int {
    kMessages = 4,
    kPlanesOfModel = 10,
};

struct Placement {
    int64_t left = 0, top = 0, width = 0, height = 0;
    bool operator==(const Placement&) const = default;
};

// What a restore does with a window: each field is applied only when its flag is set.
struct RestoreDecision {
    bool storeCurrent = false;  // the slot was empty: write the current placement into it
    // The saved size is larger than the screens: the window keeps its size, and
    // that size replaces the saved one.
    bool storeCurrentSize = false;
    bool setLeft = false, setTop = false, setWidth = false, setHeight = false;
    Placement values;           // the saved values to apply
};

// The rule, without any window: `saved` is the slot, `screens` the whole rectangle
// of every attached screen, `leftMargin` 100 for every window but the main one (0).
RestoreDecision decideRestore(const Placement& saved, const std::vector<QRect>& screens, int64_t leftMargin);

// The screens a restore checks against. Tests replace the list.
using ScreenProvider = std::function<std::vector<QRect>()>;
void setScreenProvider(ScreenProvider provider);  // empty: the platform's screens
bool hasScreenProvider();
std::vector<QRect> currentScreens();
// The size of the box around every screen (and the point (0, 0)); empty without screens.
QSize screensBox(const std::vector<QRect>& screens);

// The slot as stored in the application object's arrays.
Placement readSlot(int slot);
void writeSlot(int slot, const Placement& p);

// Carries the three placement operations for one window. With `storeOnEvents`
// it stores on the window's own move and resize events; a window that must do
// more on a resize (the main window) calls storeMoved / storeResized itself.
class WindowPlacement : public QObject {
public:
    WindowPlacement(QWidget* window, int slot, bool storeOnEvents = true);

    // Restores the window from its slot; when the slot holds no size, records the
    // window's present placement instead and leaves it where it is.
    void SetOurPositionFromSaved();
    void SetOurPositionFromSaved(int slot);  // the variant given its slot

    void storeMoved();    // Left and Top into the slot
    void storeResized();  // Width and Height into the slot, at most the screens' size

    int slot() const { return slot_; }
    void setLeftMargin(int64_t m) { leftMargin_ = m; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    int slot_;
    int64_t leftMargin_;
};

}  // namespace placement
