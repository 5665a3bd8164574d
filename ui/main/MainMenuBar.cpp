/*
 * Builds one set of File, Edit and Frequencies menus from static item tables and shares them among
 * every menu bar it makes for a window. Each item carries its table name as its object name. A
 * chosen item goes through dispatch, which acts on the focused text control for the standard Edit
 * items, or else calls the handler the front window bound under that name, or else the
 * application's. Enabling is worked out afresh before a menu shows and before a shortcut acts,
 * from the same handler maps and then the front window's own enable step. The single instance is
 * made on first use and lives until destroyInstance.
 */
#include "ui/main/MainMenuBar.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// The single instance; instance() makes it on first use, and destroyInstance() resets it to null
// so that a later call builds a new one.
MainMenuBar* gBar = nullptr;

// Set only on items added by appendArrayItem; item() matches an item without it only for index 0.
const char* const kIndexProperty = "vkIndex";
// Read by isAlwaysEnabled; an item lacking the property counts as not always enabled.
const char* const kAlwaysEnabledProperty = "vkAlwaysEnabled";

// The focused text control of a window, and what it allows.
struct TextTarget {
    QLineEdit* line = nullptr;
    QTextEdit* area = nullptr;
    QPlainTextEdit* plain = nullptr;

    // A widget of none of the three classes, or null, leaves all three pointers null and any()
    // false; none of the three derives from another, so at most one is set.
    explicit TextTarget(QWidget* w) {
        line = qobject_cast<QLineEdit*>(w);
        area = qobject_cast<QTextEdit*>(w);
        plain = qobject_cast<QPlainTextEdit*>(w);
    }
    bool any() const { return line || area || plain; }
    // With no control this is false, so every item that needs an editable control ends up
    // disabled.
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
    // A read-only control offers no undo even when its history holds some; the two text documents
    // also need undo and redo switched on.
    bool canUndo() const {
        if (!editable()) return false;
        if (line) return line->isUndoAvailable();
        if (area) return area->isUndoRedoEnabled() && area->document()->isUndoAvailable();
        if (plain) return plain->isUndoRedoEnabled() && plain->document()->isUndoAvailable();
        return false;
    }
};

// The clipboard can report no data at all, which counts as no text.
bool clipboardHasText() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && data->hasText();
}

}  // namespace

// ---------------------------------------------------------------------------
// The item tables.

const std::vector<MenuItemSpec>& MainMenuBar::fileItems() {
    // Each row is name, caption and shortcut in Cmd+ form; a caption of "-" makes a separator that
    // still keeps its name. The table is built once, on the first call.
    static const std::vector<MenuItemSpec> items{
        {"FileOpenIQFile", "Open I/Q File...", "Cmd+O"},
        {"FileAbortProcessing", "Abort Processing", "Cmd+."},
        {"FileSetDirectoryToMonitorForNewIQFiles", "Set Directory To Monitor For New I/Q Files...", ""},
        {"FileMonitorIQFileDirectory", "Monitor I/Q File Directory", ""},
        {"FileShowIQFilesAwaitingProcessing", "Show I/Q Files Awaiting Processing", ""},
        {"UntitledSeparator0", "-", ""},
        {"FileStartLogging", "Start Logging...", "Cmd+G"},
        {"FileStartRollingLog", "Start Rolling Log", ""},
        {"FileStopLogging", "Stop Logging", "Cmd+S"},
        {"UntitledSeparator1", "-", ""},
        {"FileFrequencyListWindow", "Frequency List Window", ""},
        {"FilePlanesWindow", "Planes List Window", ""},
        {"FileFlightsListWindow", "Flights List Window", ""},
        {"FileMessagesWindow", "Messages List Window", ""},
        {"FileMessagesPerMinuteWindow", "Messages Per Minute Window", ""},
        {"FileAircraftModelsWindow", "Aircraft Models Window", ""},
        {"FileFrequenciesInPassbandWindow", "Frequencies In Passband Window", ""},
        {"FileKioskWindow", "Kiosk Window", ""},
        {"UntitledSeparator2", "-", ""},
        {"FileClose", "Close", "Cmd+W"},
        {"FileQuit", "&Quit", "Cmd+Q"},
    };
    return items;
}

// The six rows from Undo to Select All are enabled by the focused text control rather than by
// handlers; EditSetTextFont and EditSetTextSize become submenus in makeItem.
const std::vector<MenuItemSpec>& MainMenuBar::editItems() {
    static const std::vector<MenuItemSpec> items{
        {"EditSettings", "Settings...", ""},
        {"EditAboutVornakACARS", "About Vornak Pexarin ACARS...", ""},
        {"EditDownloadaircraftcsv", "Download aircraft.csv", ""},
        {"UntitledSeparator", "-", ""},
        {"EditUndo", "&Undo", "Cmd+Z"},
        {"EditSeparator1", "-", ""},
        {"EditCut", "Cu&t", "Cmd+X"},
        {"EditCopy", "&Copy", "Cmd+C"},
        {"EditPaste", "&Paste", "Cmd+V"},
        {"EditClear", "&Delete", ""},
        {"EditSelectAll", "Select &All", "Cmd+A"},
        {"EditCopyDecodeText", "Copy Decode Text", "Cmd+T"},
        {"EditClearDecodes", "Clear Decode Text", "Cmd+L"},
        {"EditClearAllDecodes", "Clear All Decode Text", ""},
        {"EditClearSummaries", "Clear All Summaries", ""},
        {"UntitledSeparator4", "-", ""},
        {"EditSortDecoderTabFrequencies", "Sort Decoder Tab Frequencies", ""},
        {"EditClearDecoderTabFrequencies", "Clear Decoder Tab Frequencies", ""},
        {"EditAddFrequencies", "Set Frequencies...", ""},
        {"EditSeparator2", "-", ""},
        {"EditSetTextColor", "Set Text Color...", ""},
        {"EditSetBackgroundColor", "Set Background Color...", ""},
        {"EditSetSelectionColor", "Set Selection Color...", ""},
        {"EditSetTextFont", "Set Text Font", ""},
        {"EditSetTextSize", "Set Text Size", ""},
        {"EditAutoScrollMessagesWindows", "Auto Scroll Messages Windows", "Cmd+R"},
        {"EditUpdateMessagesWindows", "Update Messages Windows", "Cmd+U"},
        {"EditSetHighlightColor", "Set Highlight Color...", ""},
        {"EditHighlightingWords", "Highlighting Words...", ""},
        {"UntitledSeparator3", "-", ""},
        {"EditNextTab", "Next Tab", "Cmd++"},
        {"EditPreviousTab", "Previous Tab", "Cmd+-"},
    };
    return items;
}

// Only a leading Cmd is rewritten, its three letters replaced by Ctrl: Cmd+O becomes Ctrl+O and
// Cmd++ becomes Ctrl++. An empty shortcut gives an empty string and so no key sequence.
QString MainMenuBar::toQtShortcut(const QString& cmd) {
    if (cmd.isEmpty()) return {};
    QString s = cmd;
    if (s.startsWith(QLatin1String("Cmd+"))) s.replace(0, 3, QStringLiteral("Ctrl"));
    return s;
}

// ---------------------------------------------------------------------------

MainMenuBar& MainMenuBar::instance() {
    if (!gBar) gBar = new MainMenuBar();
    return *gBar;
}

bool MainMenuBar::exists() { return gBar != nullptr; }

void MainMenuBar::destroyInstance() {
    delete gBar;
    gBar = nullptr;
}

MainMenuBar::MainMenuBar() {
    topMenus_.push_back(buildMenu(QStringLiteral("FileMenu"), QStringLiteral("&File"), fileItems()));
    topMenus_.push_back(buildMenu(QStringLiteral("EditMenu"), QStringLiteral("&Edit"), editItems()));
    // The Frequencies menu comes from no table; it starts with a single placeholder, FrequencyItem
    // at index 0, which is enabled only when some handler binds that name.
    freqMenu_ = buildMenu(QStringLiteral("FrequenciesMenu"), QStringLiteral("Frequencies"), {});
    topMenus_.push_back(freqMenu_);
    appendArrayItem(freqMenu_, QStringLiteral("FrequencyItem"), 0, QStringLiteral("Untitled"))
        ->setProperty(kAlwaysEnabledProperty, false);

    // These three items show a check mark; the trigger connection in makeItem leaves setting the
    // mark to the bound handler.
    for (const char* checkable : {"FileMonitorIQFileDirectory", "EditAutoScrollMessagesWindows",
                                  "EditUpdateMessagesWindows"})
        item(QString::fromLatin1(checkable))->setCheckable(true);

    // Shortcuts are acted on only after the enabling has been worked out afresh.
    qApp->installEventFilter(this);
}

// The filter is removed only while the application object still exists.
MainMenuBar::~MainMenuBar() {
    if (qApp) qApp->removeEventFilter(this);
    // The menus own their actions; submenus are children of their menus.
    for (QMenu* m : topMenus_) delete m;
}

QMenu* MainMenuBar::buildMenu(const QString& name, const QString& caption, const std::vector<MenuItemSpec>& items) {
    // The menu has no parent, so this object owns it; it is added to every bar that
    // createMenuBarFor makes, and no single bar owns it.
    auto* menu = new QMenu(caption);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    // Enabling is recomputed whenever this menu opens, so it matches whichever window is in front
    // at that moment.
    connect(menu, &QMenu::aboutToShow, this, &MainMenuBar::updateEnabling);
    for (const MenuItemSpec& spec : items) makeItem(spec, menu);
    return menu;
}

QAction* MainMenuBar::makeItem(const MenuItemSpec& spec, QMenu* menu) {
    const QString name = QString::fromLatin1(spec.name);
    const QString caption = QString::fromUtf8(spec.caption);
    // Separators are kept in items_ too, so item() finds them by name; updateEnabling skips them.
    if (caption == QLatin1String("-")) {
        QAction* sep = menu->addSeparator();
        sep->setObjectName(name);
        items_.push_back(sep);
        return sep;
    }
    // These two become submenus that start empty here. Their entries stay enabled whatever the
    // handlers, and fontMenu_ or sizeMenu_ keeps them for menu().
    if (name == QLatin1String("EditSetTextFont") || name == QLatin1String("EditSetTextSize")) {
        auto* sub = new QMenu(caption, menu);
        sub->setObjectName(name);
        sub->menuAction()->setObjectName(name);
        sub->menuAction()->setProperty(kAlwaysEnabledProperty, true);
        connect(sub, &QMenu::aboutToShow, this, &MainMenuBar::updateEnabling);
        menu->addMenu(sub);
        items_.push_back(sub->menuAction());
        (name == QLatin1String("EditSetTextFont") ? fontMenu_ : sizeMenu_) = sub;
        return sub->menuAction();
    }
    auto* a = new QAction(caption, menu);
    a->setObjectName(name);
    a->setShortcut(QKeySequence(toQtShortcut(QString::fromLatin1(spec.shortcut))));
    // Only FileQuit takes the quit role; NoRole stops Qt from giving any other item a role by
    // matching its caption.
    if (name == QLatin1String("FileQuit")) a->setMenuRole(QAction::QuitRole);
    else a->setMenuRole(QAction::NoRole);
    connect(a, &QAction::triggered, this, [this, a, name] {
        // A check mark is the handler's to set: undo the toggle Qt makes on its own.
        if (a->isCheckable()) a->setChecked(!a->isChecked());
        // Table items always dispatch with index 0, and the result of dispatch is dropped here.
        dispatch(name, 0);
    });
    menu->addAction(a);
    items_.push_back(a);
    return a;
}

// Adds an indexed item that shares its name with its siblings, which are told apart by index. A &
// in the caption is doubled so that it shows as itself rather than marking a mnemonic: caption A&B
// is set as text A&&B and shown as A&B, while data() keeps A&B.
QAction* MainMenuBar::appendArrayItem(QMenu* menu, const QString& name, int index, const QString& caption) {
    QString shown = caption;
    auto* a = new QAction(shown.replace(QLatin1Char('&'), QLatin1String("&&")), menu);
    a->setObjectName(name);
    a->setData(caption);
    a->setProperty(kIndexProperty, index);
    a->setMenuRole(QAction::NoRole);
    connect(a, &QAction::triggered, this, [this, name, index] { dispatch(name, index); });
    menu->addAction(a);
    items_.push_back(a);
    // A deleted item drops out of items_, so item() and updateEnabling never reach a dead pointer.
    connect(a, &QObject::destroyed, this, [this, a] { std::erase(items_, a); });
    return a;
}

// Unlike the array items, this one bypasses dispatch: its action runs directly, and it is
// checkable and always enabled.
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

// Every bar holds the same menus, so enabling and check marks are shared by all windows; the bar
// is kept non-native so that each window shows its own. The bar-to-window map lets eventFilter
// tell which window's bar was last used.
QMenuBar* MainMenuBar::createMenuBarFor(QWidget* window) {
    auto* bar = new QMenuBar(window);
    bar->setNativeMenuBar(false);
    for (QMenu* m : topMenus_) bar->addMenu(m);
    barWindows_[bar] = window;
    connect(bar, &QObject::destroyed, this, [this](QObject* b) { barWindows_.erase(b); });
    return bar;
}

// Top menus are looked up first, by their menu action. Other items match on name and index: an
// item with no index property matches only index 0, so item(FrequencyItem, 0) finds the
// placeholder and item(FrequencyItem, 2) finds the array item added with index 2. The first match
// in creation order wins.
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

// Finds the three top menus and the two submenus by name; any other name gives null.
QMenu* MainMenuBar::menu(const QString& name) const {
    for (QMenu* m : topMenus_)
        if (m->objectName() == name) return m;
    if (fontMenu_ && fontMenu_->objectName() == name) return fontMenu_;
    if (sizeMenu_ && sizeMenu_->objectName() == name) return sizeMenu_;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Handlers and dispatch.

void MainMenuBar::bindApp(const QString& name, MenuHandler handler) { appHandlers_[name] = std::move(handler); }

// The destroyed connection is made only when the window first gets a handler, so that a deleted
// window's handlers are forgotten.
void MainMenuBar::bindWindow(QWidget* window, const QString& name, MenuHandler handler) {
    if (!windowHandlers_.count(window))
        connect(window, &QObject::destroyed, this, &MainMenuBar::windowGone);
    windowHandlers_[window][name] = std::move(handler);
}

// One step per window; a second call replaces the first.
void MainMenuBar::setEnableStep(QWidget* window, std::function<void()> step) {
    if (!windowHandlers_.count(window) && !enableSteps_.count(window))
        connect(window, &QObject::destroyed, this, &MainMenuBar::windowGone);
    enableSteps_[window] = std::move(step);
}

void MainMenuBar::windowGone(QObject* window) {
    windowHandlers_.erase(window);
    enableSteps_.erase(window);
}

bool MainMenuBar::appHandles(const QString& name) const { return appHandlers_.count(name) > 0; }

bool MainMenuBar::windowHandles(QWidget* window, const QString& name) const {
    auto it = windowHandlers_.find(window);
    return it != windowHandlers_.end() && it->second.count(name) > 0;
}

// The order of choice is a provider when one is set, then the top-level window of the active
// widget, then the window whose menu bar last took a press.
QWidget* MainMenuBar::frontWindow() const {
    if (frontProvider_) return frontProvider_();
    if (QWidget* w = QApplication::activeWindow()) return w->window();
    return lastBarWindow_.data();
}

// These are the six items that are enabled and carried out against the focused text control.
bool MainMenuBar::standardEdit(const QString& name) {
    static const QStringList names{"EditUndo", "EditCut", "EditCopy", "EditPaste", "EditClear", "EditSelectAll"};
    return names.contains(name);
}

bool MainMenuBar::isAlwaysEnabled(const QAction* a) const {
    return a->property(kAlwaysEnabledProperty).toBool();
}

// Always-enabled items are switched on, the standard Edit items are skipped, and each other item
// is enabled when the front window or the application binds its name. The standard Edit items then
// follow the focused control. Last comes the front window's enable step, which can override any of
// these settings because it runs after them.
void MainMenuBar::updateEnabling() {
    QWidget* front = frontWindow();
    for (QAction* a : items_) {
        if (a->isSeparator()) continue;
        if (isAlwaysEnabled(a)) {
            a->setEnabled(true);
            continue;
        }
        const QString name = a->objectName();
        if (standardEdit(name)) continue;
        a->setEnabled((front && windowHandles(front, name)) || appHandles(name));
    }
    updateStandardEditItems();
    if (front) {
        auto it = enableSteps_.find(front);
        if (it != enableSteps_.end() && it->second) it->second();
    }
}

void MainMenuBar::updateStandardEditItems() {
    QWidget* front = frontWindow();
    // With no front window or no focus widget the target is empty, and all six items are disabled.
    const TextTarget t(front ? front->focusWidget() : nullptr);
    item(QStringLiteral("EditUndo"))->setEnabled(t.canUndo());
    item(QStringLiteral("EditCut"))->setEnabled(t.editable() && t.hasSelection());
    item(QStringLiteral("EditCopy"))->setEnabled(t.hasSelection());
    item(QStringLiteral("EditPaste"))->setEnabled(t.editable() && clipboardHasText());
    item(QStringLiteral("EditClear"))->setEnabled(t.editable() && t.hasSelection());
    item(QStringLiteral("EditSelectAll"))->setEnabled(t.any());
}

// A standard Edit item acts on a focused text control and reports handled even when the action is
// refused: Paste into a read-only field does nothing yet returns true, so no handler sees it.
// Otherwise the front window's handler wins over the application's of the same name; with neither,
// the result is false.
bool MainMenuBar::dispatch(const QString& name, int index) {
    QWidget* front = frontWindow();
    // The standard Edit items act on the focused text control; a window whose
    // text is no text control binds them itself.
    TextTarget t(standardEdit(name) && front ? front->focusWidget() : nullptr);
    if (t.any()) {
        const bool editable = t.editable();
        if (name == QLatin1String("EditUndo") && t.canUndo()) {
            if (t.line) t.line->undo(); else if (t.area) t.area->undo(); else t.plain->undo();
        } else if (name == QLatin1String("EditCut") && editable) {
            if (t.line) t.line->cut(); else if (t.area) t.area->cut(); else t.plain->cut();
        } else if (name == QLatin1String("EditCopy")) {
            if (t.line) t.line->copy(); else if (t.area) t.area->copy(); else t.plain->copy();
        } else if (name == QLatin1String("EditPaste") && editable) {
            if (t.line) t.line->paste(); else if (t.area) t.area->paste(); else t.plain->paste();
        } else if (name == QLatin1String("EditClear") && editable) {
            if (t.line) t.line->del();
            else if (t.area) t.area->textCursor().removeSelectedText();
            else t.plain->textCursor().removeSelectedText();
        } else if (name == QLatin1String("EditSelectAll")) {
            if (t.line) t.line->selectAll(); else if (t.area) t.area->selectAll(); else t.plain->selectAll();
        }
        return true;
    }
    if (front) {
        auto it = windowHandlers_.find(front);
        if (it != windowHandlers_.end()) {
            auto h = it->second.find(name);
            if (h != it->second.end()) return h->second(index);
        }
    }
    auto h = appHandlers_.find(name);
    if (h != appHandlers_.end()) return h->second(index);
    return false;
}

// Enabling is worked out first so that a disabled item is refused. The result is false when the
// name and index match no item or the item is disabled; otherwise the trigger runs the item's
// connection, which for table and array items ends in dispatch.
bool MainMenuBar::choose(const QString& name, int index) {
    updateEnabling();
    QAction* a = item(name, index);
    if (!a || !a->isEnabled()) return false;
    a->trigger();
    return true;
}

bool MainMenuBar::eventFilter(QObject* watched, QEvent* event) {
    // Refreshing on ShortcutOverride, before the key press reaches Qt's shortcuts, means a
    // shortcut fires only for items enabled for the current front window.
    if (event->type() == QEvent::ShortcutOverride) updateEnabling();
    // A press on one of the shared bars marks that bar's window, which frontWindow falls back to
    // when no window is active.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress) {
        auto it = barWindows_.find(watched);
        if (it != barWindows_.end()) lastBarWindow_ = it->second;
    }
    return QObject::eventFilter(watched, event);
}
