#pragma once
// The application's one menu bar: File, Edit and Frequencies. One set of menus
// and actions lives for the whole run; every window that carries the bar gets a
// QMenuBar of its own showing those same menus.
//
// A command (see MenuCommands.h) is bound either application-wide or by a window
// (valid while that window is in front). Choosing an item runs the front window's
// handler for its command, else the application's. Before a menu shows and before a
// shortcut is acted on, an item is enabled exactly when one of the two has a
// handler for it; the front window's enable step then runs.
//
// Two exceptions make every window as useful as the main one: the main window's
// program-wide commands (menucommands::answeredFromEveryWindow) go to the main
// window while it is open, whichever window is in front, its enable step running
// too; and Close closes the window in front when that window binds no Close of
// its own, the main window excepted.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <vector>

#include "ui/shared/MenuCommands.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// Answers whether the command was dealt with; `index` is the member of an item
// array (the Frequencies menu's channel items), 0 elsewhere.
using MenuHandler = std::function<bool(int index)>;

struct MenuItemSpec {
    const char* name;
    const char* caption;   // "-" makes a separator
    const char* shortcut;  // "Cmd+O" style; empty for none
};

class MainMenuBar : public QObject {
    Q_OBJECT
public:
    // The one bar, built on first use.
    static MainMenuBar& instance();
    static bool exists();
    // Tears the bar down; the application does this as it quits, tests between cases.
    static void destroyInstance();

    // The item tables, in menu order.
    static const std::vector<MenuItemSpec>& fileItems();
    static const std::vector<MenuItemSpec>& editItems();
    // "Cmd+X" becomes Ctrl+X.
    static QString toQtShortcut(const QString& cmdShortcut);

    // A menu bar for `window` showing the shared menus (the caller places it).
    // F10 in the window opens its first menu. (In every window, Alt with a
    // letter no menu or button answers types nothing into a text field.)
    QMenuBar* createMenuBarFor(QWidget* window);
    // Opens the bar's first menu with its first enabled item chosen.
    void openFirstMenu(QMenuBar* bar);

    // Makes the items' keyboard shortcuts work in `window`, which carries no
    // menu bar, as in the windows that do; Close excepted: such a window closes
    // itself on Ctrl+W (CloseKeys).
    void shareShortcutsWith(QWidget* window);

    // A command's item; a member of an item array (FrequencyItem) by its index.
    QAction* item(MenuCommand command, int index = 0) const;
    // Any item by object name (menus, submenus and separators too), searched through the whole bar.
    QAction* item(const QString& name, int index = 0) const;
    // A top-level menu (FileMenu, EditMenu, FrequenciesMenu) or a submenu (EditSetTextFont, EditSetTextSize).
    QMenu* menu(const QString& name) const;
    QMenu* frequenciesMenu() const { return freqMenu_; }
    QMenu* textFontMenu() const { return fontMenu_; }
    QMenu* textSizeMenu() const { return sizeMenu_; }

    // Appends a member of an item array to a menu, answering `command` with `index`.
    QAction* appendArrayItem(QMenu* menu, MenuCommand command, int index, const QString& caption);
    // Appends an item that handles its own choice and is always enabled (the
    // text-font and text-size items); `value` is kept as the item's data.
    QAction* appendOwnItem(QMenu* menu, const QString& name, const QString& value, std::function<void()> action);

    // Handlers.
    void bindApp(MenuCommand command, MenuHandler handler);
    void bindWindow(QWidget* window, MenuCommand command, MenuHandler handler);
    void setEnableStep(QWidget* window, std::function<void()> step);
    bool appHandles(MenuCommand command) const;
    // The main window (see above); forgotten when it goes.
    void setMainWindow(QWidget* window) { mainWindow_ = window; }
    bool windowHandles(QWidget* window, MenuCommand command) const;

    // The commands that lack what their owner should have bound (see
    // MenuCommandOwner): an application-wide handler, or one of the main window
    // (`mainWindow`, may be null) or the application; also those without an item.
    QStringList unansweredCommands(QWidget* mainWindow) const;

    // The window whose handlers come first: the active window unless tests say
    // otherwise; with no active window, the window whose menu bar was used last.
    QWidget* frontWindow() const;
    void setFrontWindowProvider(std::function<QWidget*()> provider) { frontProvider_ = std::move(provider); }

    // Recomputes every item's enabled state for the front window.
    void updateEnabling();
    // Runs the handler bound to the command (front window first); false when none is bound.
    bool dispatch(MenuCommand command, int index = 0);
    // Chooses an item as the user would: enabling first, then its handler if enabled.
    bool choose(MenuCommand command, int index = 0);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MainMenuBar();
    ~MainMenuBar() override;
    QMenu* buildMenu(const QString& name, const QString& caption, const std::vector<MenuItemSpec>& items);
    QAction* makeItem(const MenuItemSpec& spec, QMenu* menu);
    void windowGone(QObject* window);
    bool isAlwaysEnabled(const QAction* a) const;
    void updateStandardEditItems();
    static bool standardEdit(MenuCommand command);
    bool handles(QObject* window, MenuCommand command) const;
    // The window whose handler answers the command with `front` in front, if any.
    QObject* answeringWindow(QWidget* front, MenuCommand command) const;
    // Whether Close closes `front` itself.
    bool closesFront(QWidget* front, MenuCommand command) const;

    std::vector<QMenu*> topMenus_;
    QMenu* freqMenu_ = nullptr;
    QMenu* fontMenu_ = nullptr;
    QMenu* sizeMenu_ = nullptr;
    std::vector<QAction*> items_;  // every item but the top-level menus, in creation order
    std::map<MenuCommand, MenuHandler> appHandlers_;
    std::map<QObject*, std::map<MenuCommand, MenuHandler>> windowHandlers_;
    std::map<QObject*, std::function<void()>> enableSteps_;
    std::function<QWidget*()> frontProvider_;
    std::map<QObject*, QPointer<QWidget>> barWindows_;  // menu bar -> its window
    QPointer<QWidget> lastBarWindow_;                  // whose menu bar the user used last
    QPointer<QWidget> mainWindow_;
};
