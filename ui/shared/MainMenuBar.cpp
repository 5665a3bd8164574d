/*
 * Builds the program's File, Edit and Frequencies menus once, from item tables, and shares the
 * same QMenu objects among the menu bars it creates for each window. Choosing an item goes to
 * dispatch(), which hands a standard Edit command to the focused text control, then tries the
 * front window's handler, then the main window's for commands answered from every window, then
 * closes the front window for Close, then tries the application's handler. Enabling is worked out
 * afresh whenever a menu is about to show and on every ShortcutOverride seen by the
 * application-wide event filter. Each window's enable step runs last and may override the result.
 * Items are found by command or object name, and array items also by index; items_ holds every
 * item, and destroyed items remove themselves from it.
 */
#include "ui/shared/MainMenuBar.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QShortcut>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextEdit>

#include "ui/shared/FocusFrame.h"

namespace {

// The single instance: created on first use by instance() and deleted by destroyInstance().
MainMenuBar* gBar = nullptr;

using enum MenuCommand;
using menucommands::name;

// The position of an array item. An item without this property counts as index 0 in the lookups.
const char* const kIndexProperty = "vkIndex";
// The item's MenuCommand as an int. Separators, submenu actions and appendOwnItem items lack it,
// so command lookups and dispatch skip them.
const char* const kCommandProperty = "vkCommand";
// updateEnabling enables an item with this property set to true without asking any handler.
const char* const kAlwaysEnabledProperty = "vkAlwaysEnabled";

// The focused text control of a window, and what it allows.
struct TextTarget {
    // These three classes are unrelated, so at most one pointer is non-null. Every check tries
    // them in the order line, area, plain.
    QLineEdit* line = nullptr;
    QTextEdit* area = nullptr;
    QPlainTextEdit* plain = nullptr;

    explicit TextTarget(QWidget* w) {
        line = qobject_cast<QLineEdit*>(w);
        area = qobject_cast<QTextEdit*>(w);
        plain = qobject_cast<QPlainTextEdit*>(w);
    }
    bool any() const { return line || area || plain; }
    // A read-only control can still have a selection and be copied from or selected, so editable()
    // is kept apart from any().
    bool editable() const {
        if (line) return !line->isReadOnly();
        if (area) return !area->isReadOnly();
        if (plain) return !plain->isReadOnly();
        return false;
    }
    bool hasSelection() const {
        if (line) return line->hasSelectedText();
        if (area) return area->textCursor().hasSelection();
        if (plain) return plain->textCursor().hasSelection();
        return false;
    }
    // Undo needs an editable control. For the two document-based controls, it also needs undo
    // enabled on the widget and an undo step in its document.
    bool canUndo() const {
        if (!editable()) return false;
        if (line) return line->isUndoAvailable();
        if (area) return area->isUndoRedoEnabled() && area->document()->isUndoAvailable();
        if (plain) return plain->isUndoRedoEnabled() && plain->document()->isUndoAvailable();
        return false;
    }
};

// nullopt for any action without the command property.
std::optional<MenuCommand> commandOf(const QAction* a) {
    const QVariant v = a->property(kCommandProperty);
    if (!v.isValid()) return std::nullopt;
    return MenuCommand(v.toInt());
}

// Paste is enabled only for text on the clipboard; no mime data counts as none.
bool clipboardHasText() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && data->hasText();
}

// The program's menus as the platform's style draws them, with two changes: a
// menu taller than its screen scrolls, rather than splitting into columns wider
// than the screen; and the arrow keys stop on a greyed item too, so that the
// reason it is greyed (its tip) can be read from the keyboard.
class ProgramMenuStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    // Both hints are forced on; every other hint goes to the platform style.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_Menu_Scrollable || hint == SH_Menu_AllowActiveAndDisabled) return 1;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        // The item is drawn as usual first, and the frame is painted over it.
        QProxyStyle::drawControl(element, option, painter, widget);
        // The style marks no greyed item as the active one: a frame round it does.
        if (element == CE_MenuItem && (option->state & State_Selected) && !(option->state & State_Enabled)) {
            // The frame's colours come from the item's own palette, so it follows the current
            // theme.
            const QPalette& pal = option->palette;
            paintFocusFrame(*painter, option->rect,
                            focusFrameColour({pal.color(QPalette::Active, QPalette::Highlight),
                                              pal.color(QPalette::Active, QPalette::WindowText)},
                                             {pal.color(QPalette::Window)}),
                            focusFrameWidth(widget));
        }
    }
};

// One style object serves every menu. It is made on first use and owned by qApp, and the QPointer
// lets it be made again if it has been deleted.
void useProgramMenuStyle(QMenu* menu) {
    static QPointer<QStyle> style;
    if (!style) {
        // The platform's style under any proxy of the program's own.
        QStyle* platform = QApplication::style();
        // A proxy is unwrapped, so the new style wraps a fresh style of the platform's name rather
        // than the program's proxy.
        if (auto* proxy = qobject_cast<QProxyStyle*>(platform)) platform = proxy->baseStyle();
        style = new ProgramMenuStyle(QStyleFactory::create(platform->name()));
        style->setParent(qApp);
    }
    menu->setStyle(style);
}

// An item that says why it is greyed shows the reason beside it while it is
// the menu's active item, reached by the arrow keys as by the pointer. The
// reason is a tip of the menu's own: the desktop's tooltip goes at the next key.
void showReasonsOfActiveItems(QMenu* menu) {
    // A child of the menu, so it is freed with it. The ToolTip flag makes it a floating window.
    // Its margin is a quarter of a line, for example 4 px for a 16 px line.
    auto* tip = new QLabel(menu, Qt::ToolTip);
    tip->setObjectName(QStringLiteral("reasonTip"));
    tip->setTextFormat(Qt::PlainText);
    tip->setForegroundRole(QPalette::ToolTipText);
    tip->setBackgroundRole(QPalette::ToolTipBase);
    tip->setAutoFillBackground(true);
    tip->setFrameStyle(QFrame::Box | QFrame::Plain);
    tip->setMargin(tip->fontMetrics().height() / 4);
    // hovered is emitted for the item made active by the arrow keys as well as by the pointer.
    QObject::connect(menu, &QMenu::hovered, tip, [menu, tip](QAction* item) {
        // Only a greyed item with a non-empty status tip shows a reason. updateEnabling clears
        // every tip first, so only reasons given by the current enable steps remain.
        const QString why = item && !item->isEnabled() ? item->statusTip() : QString();
        if (why.isEmpty() || !menu->isVisible()) {
            tip->hide();
            return;
        }
        tip->setText(why);
        tip->adjustSize();
        // Beside the item, on the side of the menu the screen has room on.
        const QRect place = menu->actionGeometry(item);
        QPoint at = menu->mapToGlobal(QPoint(place.right() + 1, place.top()));
        if (const QScreen* screen = menu->screen(); screen && at.x() + tip->width() > screen->availableGeometry().right())
            at = menu->mapToGlobal(QPoint(place.left() - tip->width() - 1, place.top()));
        tip->move(at);
        tip->show();
    });
    // Without this the tip would stay on screen after the menu closes.
    QObject::connect(menu, &QMenu::aboutToHide, tip, &QWidget::hide);
}

}  // namespace

// ---------------------------------------------------------------------------
// The item tables.

const std::vector<MenuItemSpec>& MainMenuBar::fileItems() {
    // Each entry gives an object name, a caption and a shortcut in "Cmd+" form. A caption of "-"
    // makes a separator, and separators carry unique names so item(name) can tell them apart.
    // Table order is menu order.
    static const std::vector<MenuItemSpec> items{
        {name(FileOpenIQFile), "Open I/Q File...", "Cmd+O"},
        {name(FileAbortProcessing), "Abort Processing", "Cmd+."},
        {name(FileSetDirectoryToMonitorForNewIQFiles), "Set Directory To Monitor For New I/Q Files...", ""},
        {name(FileMonitorIQFileDirectory), "Monitor I/Q File Directory", ""},
        {name(FileShowIQFilesAwaitingProcessing), "Show I/Q Files Awaiting Processing", ""},
        {"UntitledSeparator0", "-", ""},
        {name(FileStartLogging), "Start Logging...", "Cmd+G"},
        {name(FileStartRollingLog), "Start Rolling Log", ""},
        {name(FileStopLogging), "Stop Logging", "Cmd+S"},
        {"UntitledSeparator1", "-", ""},
        {name(FileFrequencyListWindow), "Frequency List Window", ""},
        {name(FilePlanesWindow), "Planes List Window", ""},
        {name(FileFlightsListWindow), "Flights List Window", ""},
        {name(FileMessagesWindow), "Messages List Window", ""},
        {name(FileMessagesPerMinuteWindow), "Messages Per Minute Window", ""},
        {name(FileAircraftModelsWindow), "Aircraft Models Window", ""},
        {name(FileFrequenciesInPassbandWindow), "Frequencies In Passband Window", ""},
        {name(FileKioskWindow), "Kiosk Window", ""},
        {"UntitledSeparator2", "-", ""},
        {name(FileClose), "Close", "Cmd+W"},
        {name(FileQuit), "&Quit", "Cmd+Q"},
    };
    return items;
}

// EditSetTextFont and EditSetTextSize are plain names rather than commands: makeItem turns them
// into submenus.
const std::vector<MenuItemSpec>& MainMenuBar::editItems() {
    static const std::vector<MenuItemSpec> items{
        {name(EditSettings), "Settings...", ""},
        {name(EditAboutVornakACARS), "About Vornak Pexarin ACARS...", ""},
        {name(EditDownloadaircraftcsv), "Download aircraft.csv", ""},
        {"UntitledSeparator", "-", ""},
        {name(EditUndo), "&Undo", "Cmd+Z"},
        {"EditSeparator1", "-", ""},
        {name(EditCut), "Cu&t", "Cmd+X"},
        {name(EditCopy), "&Copy", "Cmd+C"},
        {name(EditPaste), "&Paste", "Cmd+V"},
        {name(EditClear), "&Delete", ""},
        {name(EditSelectAll), "Select &All", "Cmd+A"},
        {name(EditCopyDecodeText), "Copy Decode Text", "Cmd+T"},
        {name(EditClearDecodes), "Clear Decode Text", "Cmd+L"},
        {name(EditClearAllDecodes), "Clear All Decode Text", ""},
        {name(EditClearSummaries), "Clear All Summaries", ""},
        {"UntitledSeparator4", "-", ""},
        {name(EditSortDecoderTabFrequencies), "Sort Decoder Tab Frequencies", ""},
        {name(EditClearDecoderTabFrequencies), "Clear Decoder Tab Frequencies", ""},
        {name(EditAddFrequencies), "Set Frequencies...", ""},
        {"EditSeparator2", "-", ""},
        {name(EditSetTextColor), "Set Text Color...", ""},
        {name(EditSetBackgroundColor), "Set Background Color...", ""},
        {name(EditSetSelectionColor), "Set Selection Color...", ""},
        {"EditSetTextFont", "Set Text Font", ""},
        {"EditSetTextSize", "Set Text Size", ""},
        {name(EditAutoScrollMessagesWindows), "Auto Scroll Messages Windows", "Cmd+R"},
        {name(EditUpdateMessagesWindows), "Update Messages Windows", "Cmd+U"},
        {name(EditSetHighlightColor), "Set Highlight Color...", ""},
        {name(EditHighlightingWords), "Highlighting Words...", ""},
        {"UntitledSeparator3", "-", ""},
        {name(EditNextTab), "Next Tab", "Cmd++"},
        {name(EditPreviousTab), "Previous Tab", "Cmd+-"},
    };
    return items;
}

// Replaces the first three characters, so "Cmd+O" becomes "Ctrl+O" and "Cmd++" becomes "Ctrl++".
// Qt maps Ctrl to the Command key on macOS. Any other string is returned unchanged, and an empty
// one gives an empty sequence.
QString MainMenuBar::toQtShortcut(const QString& cmd) {
    if (cmd.isEmpty()) return {};
    QString s = cmd;
    if (s.startsWith(QLatin1String("Cmd+"))) s.replace(0, 3, QStringLiteral("Ctrl"));
    return s;
}

// ---------------------------------------------------------------------------

MainMenuBar& MainMenuBar::instance() {
    // Made without a parent; only destroyInstance() frees it.
    if (!gBar) gBar = new MainMenuBar();
    return *gBar;
}

bool MainMenuBar::exists() { return gBar != nullptr; }

// Resetting the pointer makes exists() false and lets instance() build a new bar.
void MainMenuBar::destroyInstance() {
    delete gBar;
    gBar = nullptr;
}

// topMenus_ order is the order every menu bar shows.
MainMenuBar::MainMenuBar() {
    topMenus_.push_back(buildMenu(QStringLiteral("FileMenu"), QStringLiteral("&File"), fileItems()));
    topMenus_.push_back(buildMenu(QStringLiteral("EditMenu"), QStringLiteral("&Edit"), editItems()));
    freqMenu_ = buildMenu(QStringLiteral("FrequenciesMenu"), QStringLiteral("F&requencies"), {});
    topMenus_.push_back(freqMenu_);
    // The Frequencies menu starts with one placeholder array item at index 0. Its always-enabled
    // property is false, so handlers decide its state like any command item.
    appendArrayItem(freqMenu_, FrequencyItem, 0, QStringLiteral("Untitled"))
        ->setProperty(kAlwaysEnabledProperty, false);

    // Two names are literals; they must match the table's names for item() to find them.
    for (const char* checkable : {name(FileMonitorIQFileDirectory), "EditAutoScrollMessagesWindows",
                                  "EditUpdateMessagesWindows"})
        item(QString::fromLatin1(checkable))->setCheckable(true);

    // Shortcuts are acted on only after the enabling has been worked out afresh.
    qApp->installEventFilter(this);
}

// qApp may already be gone at teardown.
MainMenuBar::~MainMenuBar() {
    if (qApp) qApp->removeEventFilter(this);
    // The menus own their actions; submenus are children of their menus.
    for (QMenu* m : topMenus_) delete m;
}

// The menu and its menuAction share the object name, so item(name) finds a top menu. aboutToShow
// recomputes enabling each time the menu opens.
QMenu* MainMenuBar::buildMenu(const QString& name, const QString& caption, const std::vector<MenuItemSpec>& items) {
    auto* menu = new QMenu(caption);
    useProgramMenuStyle(menu);
    showReasonsOfActiveItems(menu);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    connect(menu, &QMenu::aboutToShow, this, &MainMenuBar::updateEnabling);
    for (const MenuItemSpec& spec : items) makeItem(spec, menu);
    return menu;
}

// Three kinds of item: separators, the two submenus and command items. All three go into items_.
QAction* MainMenuBar::makeItem(const MenuItemSpec& spec, QMenu* menu) {
    const QString objectName = QString::fromLatin1(spec.name);
    const QString caption = QString::fromUtf8(spec.caption);
    // Separators go into items_ too, so they can be found by name; updateEnabling skips them.
    if (caption == QLatin1String("-")) {
        QAction* sep = menu->addSeparator();
        sep->setObjectName(objectName);
        items_.push_back(sep);
        return sep;
    }
    // The font and size submenus are always enabled. They are kept in fontMenu_ and sizeMenu_ so
    // that menu(name) can return them.
    if (objectName == QLatin1String("EditSetTextFont") || objectName == QLatin1String("EditSetTextSize")) {
        auto* sub = new QMenu(caption, menu);
        useProgramMenuStyle(sub);
        sub->setObjectName(objectName);
        sub->menuAction()->setObjectName(objectName);
        sub->menuAction()->setProperty(kAlwaysEnabledProperty, true);
        connect(sub, &QMenu::aboutToShow, this, &MainMenuBar::updateEnabling);
        menu->addMenu(sub);
        items_.push_back(sub->menuAction());
        (objectName == QLatin1String("EditSetTextFont") ? fontMenu_ : sizeMenu_) = sub;
        return sub->menuAction();
    }
    // Every other item of the tables answers a command.
    const MenuCommand command = menucommands::named(objectName).value();
    auto* a = new QAction(caption, menu);
    a->setObjectName(objectName);
    a->setProperty(kCommandProperty, int(command));
    a->setShortcut(QKeySequence(toQtShortcut(QString::fromLatin1(spec.shortcut))));
    // NoRole stops Qt's text heuristics from moving items such as Settings... or About... into the
    // application menu; only Quit takes a role.
    if (command == FileQuit) a->setMenuRole(QAction::QuitRole);
    else a->setMenuRole(QAction::NoRole);
    connect(a, &QAction::triggered, this, [this, a, command] {
        // A check mark is the handler's to set: undo the toggle Qt makes on its own.
        if (a->isCheckable()) a->setChecked(!a->isChecked());
        // Table items have no index, so 0 is passed.
        dispatch(command, 0);
    });
    menu->addAction(a);
    items_.push_back(a);
    return a;
}

// Every array item of a command shares one object name; the index property tells them apart.
QAction* MainMenuBar::appendArrayItem(QMenu* menu, MenuCommand command, int index, const QString& caption) {
    QString shown = caption;
    // Ampersands are doubled so a caption such as "A&B" shows literally instead of as a mnemonic.
    // setData keeps the caption as given.
    auto* a = new QAction(shown.replace(QLatin1Char('&'), QLatin1String("&&")), menu);
    a->setObjectName(QLatin1String(name(command)));
    a->setData(caption);
    a->setProperty(kIndexProperty, index);
    a->setProperty(kCommandProperty, int(command));
    a->setMenuRole(QAction::NoRole);
    connect(a, &QAction::triggered, this, [this, command, index] { dispatch(command, index); });
    menu->addAction(a);
    items_.push_back(a);
    // Removing the item from items_ when it is destroyed keeps the lookups and updateEnabling off
    // deleted actions.
    connect(a, &QObject::destroyed, this, [this, a] { std::erase(items_, a); });
    return a;
}

// An item with no command property: dispatch never sees it. Its action runs directly, and it is
// always enabled and checkable.
QAction* MainMenuBar::appendOwnItem(QMenu* menu, const QString& name, const QString& value,
                                    std::function<void()> action) {
    QString caption = value;
    auto* a = new QAction(caption.replace(QLatin1Char('&'), QLatin1String("&&")), menu);
    a->setObjectName(name);
    a->setData(value);
    a->setCheckable(true);
    a->setMenuRole(QAction::NoRole);
    a->setProperty(kAlwaysEnabledProperty, true);
    connect(a, &QAction::triggered, this, [action = std::move(action)] { action(); });
    menu->addAction(a);
    items_.push_back(a);
    connect(a, &QObject::destroyed, this, [this, a] { std::erase(items_, a); });
    return a;
}

// The bar is drawn inside the window rather than as the platform's global bar. The same menus go
// into every bar.
QMenuBar* MainMenuBar::createMenuBarFor(QWidget* window) {
    auto* bar = new QMenuBar(window);
    bar->setNativeMenuBar(false);
    for (QMenu* m : topMenus_) bar->addMenu(m);
    // F10 opens the first menu on its first item, as in the desktop's programs.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), bar);
    connect(f10, &QShortcut::activated, bar, [this, bar] { openFirstMenu(bar); });
    // barWindows_ lets eventFilter and openFirstMenu record which window's bar was last used, for
    // frontWindow's fallback.
    barWindows_[bar] = window;
    connect(bar, &QObject::destroyed, this, [this](QObject* b) { barWindows_.erase(b); });
    return bar;
}

// lastBarWindow_ is set before the menu opens, so frontWindow falls back to this window.
void MainMenuBar::openFirstMenu(QMenuBar* bar) {
    const QList<QAction*> menus = bar->actions();
    if (menus.isEmpty()) return;
    lastBarWindow_ = barWindows_[bar];
    bar->setActiveAction(menus.first());  // pops the menu up, its items enabled as they stand
    QMenu* menu = menus.first()->menu();
    if (!menu) return;
    // The first visible, enabled, non-separator item becomes active; if there is none, no item is
    // made active.
    for (QAction* a : menu->actions())
        if (a->isVisible() && a->isEnabled() && !a->isSeparator()) {
            menu->setActiveAction(a);
            return;
        }
}

// An action's shortcut works in a window only if the action is added to a widget there. Close is
// left out, so Ctrl+W in that window does not reach the shared Close action.
void MainMenuBar::shareShortcutsWith(QWidget* window) {
    for (QAction* a : items_)
        if (!a->shortcut().isEmpty() && commandOf(a) != FileClose) window->addAction(a);
}

// Linear scan for the first item with the command. An item without the index property matches only
// index 0.
QAction* MainMenuBar::item(MenuCommand command, int index) const {
    for (QAction* a : items_) {
        if (commandOf(a) != command) continue;
        const QVariant idx = a->property(kIndexProperty);
        if (!idx.isValid() ? index == 0 : idx.toInt() == index) return a;
    }
    return nullptr;
}

// Top menus are searched first and give their menuAction; other items follow the same index rule
// as the lookup by command.
QAction* MainMenuBar::item(const QString& name, int index) const {
    for (QMenu* m : topMenus_)
        if (m->objectName() == name) return m->menuAction();
    for (QAction* a : items_) {
        if (a->objectName() != name) continue;
        const QVariant idx = a->property(kIndexProperty);
        if (!idx.isValid() ? index == 0 : idx.toInt() == index) return a;
    }
    return nullptr;
}

// Only the top menus and the two submenus can be found here.
QMenu* MainMenuBar::menu(const QString& name) const {
    for (QMenu* m : topMenus_)
        if (m->objectName() == name) return m;
    if (fontMenu_ && fontMenu_->objectName() == name) return fontMenu_;
    if (sizeMenu_ && sizeMenu_->objectName() == name) return sizeMenu_;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Handlers and dispatch.

void MainMenuBar::bindApp(MenuCommand command, MenuHandler handler) { appHandlers_[command] = std::move(handler); }

// Binding the same command again replaces its handler. The entries are keyed by the window's
// QObject and dropped by windowGone when it is destroyed.
void MainMenuBar::bindWindow(QWidget* window, MenuCommand command, MenuHandler handler) {
    if (!windowHandlers_.count(window))
        connect(window, &QObject::destroyed, this, &MainMenuBar::windowGone);
    windowHandlers_[window][command] = std::move(handler);
}

// One step per window; a new one replaces the old.
void MainMenuBar::setEnableStep(QWidget* window, std::function<void()> step) {
    if (!windowHandlers_.count(window) && !enableSteps_.count(window))
        connect(window, &QObject::destroyed, this, &MainMenuBar::windowGone);
    enableSteps_[window] = std::move(step);
}

// Receives the window as a QObject because destroyed() passes only that.
void MainMenuBar::windowGone(QObject* window) {
    windowHandlers_.erase(window);
    enableSteps_.erase(window);
}

bool MainMenuBar::appHandles(MenuCommand command) const { return appHandlers_.count(command) > 0; }

bool MainMenuBar::windowHandles(QWidget* window, MenuCommand command) const { return handles(window, command); }

bool MainMenuBar::handles(QObject* window, MenuCommand command) const {
    auto it = windowHandlers_.find(window);
    return it != windowHandlers_.end() && it->second.count(command) > 0;
}

// The front window answers first. The main window answers only commands that menucommands marks as
// answered from every window.
QObject* MainMenuBar::answeringWindow(QWidget* front, MenuCommand command) const {
    if (front && handles(front, command)) return front;
    if (menucommands::answeredFromEveryWindow(command) && mainWindow_ && handles(mainWindow_.data(), command))
        return mainWindow_.data();
    return nullptr;
}

// Close on a window other than the main one, which binds no Close of its own, is enabled and
// closes the window directly.
bool MainMenuBar::closesFront(QWidget* front, MenuCommand command) const {
    return command == FileClose && front && front != mainWindow_.data() && !handles(front, command);
}

// Checks each command from 0 up to Count for a menu item and, by owner, an application or
// main-window handler. Commands owned by list windows or the text control are not checked here.
// Each missing one is listed by name with a suffix.
QStringList MainMenuBar::unansweredCommands(QWidget* mainWindow) const {
    QStringList missing;
    for (size_t i = 0; i < size_t(MenuCommand::Count); ++i) {
        const auto command = MenuCommand(i);
        const QString commandName = QLatin1String(name(command));
        // Looks only at index 0, where the Frequencies placeholder sits.
        if (!item(command)) {
            missing << commandName + QStringLiteral(" (no menu item)");
            continue;
        }
        switch (menucommands::owner(command)) {
            case MenuCommandOwner::App:
                if (!appHandles(command)) missing << commandName;
                break;
            case MenuCommandOwner::MainWindow:
                if (!appHandles(command) && !(mainWindow && handles(mainWindow, command)))
                    missing << commandName + QStringLiteral(" (main window)");
                break;
            case MenuCommandOwner::ListWindows:
            case MenuCommandOwner::TextControl:
                break;
        }
    }
    return missing;
}

// The provider wins if set, then the active window's top level, then the window whose bar was last
// used; the result may be null.
QWidget* MainMenuBar::frontWindow() const {
    if (frontProvider_) return frontProvider_();
    if (QWidget* w = QApplication::activeWindow()) return w->window();
    return lastBarWindow_.data();
}

bool MainMenuBar::standardEdit(MenuCommand command) {
    return menucommands::owner(command) == MenuCommandOwner::TextControl;
}

bool MainMenuBar::isAlwaysEnabled(const QAction* a) const {
    return a->property(kAlwaysEnabledProperty).toBool();
}

// The order matters: tips are cleared, always-enabled items are switched on, command items are
// judged by handlers, Edit items by the focused control, and enable steps run last so they can
// override.
void MainMenuBar::updateEnabling() {
    QWidget* front = frontWindow();
    for (QAction* a : items_) {
        if (a->isSeparator()) continue;
        // A reason for a greyed item is given afresh by the enable steps below,
        // so none outlives the window that gave it.
        if (!a->statusTip().isEmpty()) a->setStatusTip(QString());
        if (isAlwaysEnabled(a)) {
            a->setEnabled(true);
            continue;
        }
        const std::optional<MenuCommand> command = commandOf(a);
        // Items without a command are left as they are, and the standard Edit items are set in
        // updateStandardEditItems instead.
        if (!command || standardEdit(*command)) continue;
        // Enabled when the front window or the main window answers it, when it would close the
        // front window, or when the application handles it.
        a->setEnabled(answeringWindow(front, *command) || closesFront(front, *command) || appHandles(*command));
    }
    updateStandardEditItems();
    const auto step = [this](QObject* window) {
        auto it = enableSteps_.find(window);
        if (it != enableSteps_.end() && it->second) it->second();
    };
    // The main window's commands it answers from every window are enabled as it says.
    if (mainWindow_ && mainWindow_.data() != front) step(mainWindow_.data());
    if (front) step(front);
}

// With no front window or no focused text control, every standard Edit item is greyed. Copy needs
// only a selection, so read-only text can still be copied.
void MainMenuBar::updateStandardEditItems() {
    QWidget* front = frontWindow();
    const TextTarget t(front ? front->focusWidget() : nullptr);
    item(EditUndo)->setEnabled(t.canUndo());
    item(EditCut)->setEnabled(t.editable() && t.hasSelection());
    item(EditCopy)->setEnabled(t.hasSelection());
    item(EditPaste)->setEnabled(t.editable() && clipboardHasText());
    item(EditClear)->setEnabled(t.editable() && t.hasSelection());
    item(EditSelectAll)->setEnabled(t.any());
}

// Returns whether some handler took the command.
bool MainMenuBar::dispatch(MenuCommand command, int index) {
    QWidget* front = frontWindow();
    // The standard Edit items act on the focused text control; a window whose
    // text is no text control binds them itself.
    TextTarget t(standardEdit(command) && front ? front->focusWidget() : nullptr);
    // Any standard Edit command with a text control focused counts as handled, even when nothing
    // was done, as for Cut on read-only text.
    if (t.any()) {
        const bool editable = t.editable();
        if (command == EditUndo && t.canUndo()) {
            if (t.line) t.line->undo(); else if (t.area) t.area->undo(); else t.plain->undo();
        } else if (command == EditCut && editable) {
            if (t.line) t.line->cut(); else if (t.area) t.area->cut(); else t.plain->cut();
        } else if (command == EditCopy) {
            if (t.line) t.line->copy(); else if (t.area) t.area->copy(); else t.plain->copy();
        } else if (command == EditPaste && editable) {
            if (t.line) t.line->paste(); else if (t.area) t.area->paste(); else t.plain->paste();
        } else if (command == EditClear && editable) {
            // Enabled only with a selection, and del() then removes that selection.
            if (t.line) t.line->del();
            else if (t.area) t.area->textCursor().removeSelectedText();
            else t.plain->textCursor().removeSelectedText();
        } else if (command == EditSelectAll) {
            if (t.line) t.line->selectAll(); else if (t.area) t.area->selectAll(); else t.plain->selectAll();
        }
        return true;
    }
    // answeringWindow returns only a window that has the command bound, so at() finds the handler.
    if (QObject* window = answeringWindow(front, command)) return windowHandlers_.at(window).at(command)(index);
    if (closesFront(front, command)) {
        front->close();
        return true;
    }
    // Falls through to the application's handler, or returns false if none is bound.
    auto h = appHandlers_.find(command);
    if (h != appHandlers_.end()) return h->second(index);
    return false;
}

// Recomputes enabling so that a command chosen from code obeys the same rules as one chosen from
// the menu. Triggering goes through the triggered connection, so dispatch runs and a checkable
// item's toggle is undone as for a click.
bool MainMenuBar::choose(MenuCommand command, int index) {
    updateEnabling();
    QAction* a = item(command, index);
    if (!a || !a->isEnabled()) return false;
    a->trigger();
    return true;
}

namespace {
// Alt with a letter is for the menus: a letter that opens none is not typed.
bool typesWithAlt(QObject* receiver, const QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers();
    if (!(mods & Qt::AltModifier) || (mods & (Qt::ControlModifier | Qt::MetaModifier))) return false;
    if (key->text().isEmpty() || !key->text().at(0).isPrint()) return false;
    const TextTarget target(qobject_cast<QWidget*>(receiver));
    return target.editable();
}
}  // namespace

// The event is swallowed only when typesWithAlt says so; every other event carries on to its
// receiver.
bool MainMenuBar::eventFilter(QObject* watched, QEvent* event) {
    if (typesWithAlt(watched, event)) return true;
    // ShortcutOverride comes before a shortcut fires, so a key shortcut meets enabling worked out
    // for the current front window and focus.
    if (event->type() == QEvent::ShortcutOverride) updateEnabling();
    // A click or key on one of the bars records that bar's window as lastBarWindow_.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress) {
        auto it = barWindows_.find(watched);
        if (it != barWindows_.end()) lastBarWindow_ = it->second;
    }
    return QObject::eventFilter(watched, event);
}
