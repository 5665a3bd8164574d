#pragma once
// The frequencies list: one row per channel frequency heard, its number of
// messages and the packet statistics of the decoder tab tuned to it; the title
// adds up the decoders' packets. A right click on a row offers to bring that
// frequency's decoder tab to the front. Exists at most once.
#include <functional>

#include "ui/shared/ListWindow.h"

class QAction;
class QMenu;

class FrequenciesWindow final : public ListWindow {
    Q_OBJECT
public:
    // What the list reads and asks of the main window.
    struct MainWindowAccess {
        std::function<lists::DecoderTabsState()> decoderTabs;
        std::function<void(const QString& frequency)> setTabToFrequency;
    };

    // The open frequencies list, or a new one (opened, filled and shown).
    static FrequenciesWindow& instance(const MainWindowAccess& access);
    static FrequenciesWindow* existing();
    ~FrequenciesWindow() override;

    // The contextual menu: one item for the row under (x, y) of the list's
    // viewport, none below the last row; true when an item was added.
    bool Listbox1_ConstructContextualMenu(QMenu* base, int x, int y);
    bool Listbox1_ContextualMenuAction(QAction* item);

protected:
    Content gather() override;
    void openRow(const QString& key) override;

private:
    explicit FrequenciesWindow(MainWindowAccess access);
    void showContextMenu(const QPoint& pos);

    MainWindowAccess access_;
};
