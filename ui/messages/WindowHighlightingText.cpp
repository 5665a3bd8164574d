#include "ui/messages/WindowHighlightingText.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QResizeEvent>
#include <QTableWidget>
#include <algorithm>
#include <array>

#include "core/App.h"
#include "ui/shared/MenuBarHost.h"
#include "ui/shared/SingleWindow.h"
#include "core/TextUtil.h"
#include "ui/placement/ScreenFit.h"
#include "ui/shared/Anchors.h"
#include "ui/shared/CloseKeys.h"
#include "ui/shared/FocusFrame.h"
#include "ui/shared/SelectionColours.h"
#include "ui/shared/WholeNumberField.h"

namespace {
SingleWindow<WindowHighlightingText> gSingle;
constexpr int kListTop = 142;
constexpr int kListMinimumRows = 100;  // the list's heading and about four rows
constexpr int kLeftMargin = 12;  // of the controls above the list
}

WindowHighlightingText::WindowHighlightingText(App& app, QWidget* parent) : QWidget(parent, Qt::Window), app_(app) {
    setWindowTitle(QStringLiteral("Text To Highlight"));
    setMaximumSize(32000, 32000);
    // The controls stand in a client area below the shared menu bar, 390 x 496 at
    // opening in the design's coordinates, which grow with a larger desktop font.
    client = new QWidget(this);
    menuBar_ = new MenuBarHost(app.registry.hooks, this, client, QSize(390, 496));
    placement::keepOnScreen(this);
    CreateControls();
    Event_Open();
    attachHandlers();
    closekeys::closeOnEscape(this);
}

WindowHighlightingText* WindowHighlightingText::showSingle(App& app) {
    WindowHighlightingText& w = gSingle.get([&app] { return new WindowHighlightingText(app); },
                                            [](WindowHighlightingText& made) { made.setAttribute(Qt::WA_DeleteOnClose); });
    w.show();
    w.raise();
    w.activateWindow();
    return &w;
}

void WindowHighlightingText::CreateControls() {
    auto check = [this](const char* text, int x) {
        auto* box = new QCheckBox(QString::fromLatin1(text), client);
        box->setGeometry(anchors::placed(client, {x, 12, 120, 20}));
        return box;
    };
    auto label = [this](const char* text) {
        auto* l = new QLabel(client);
        l->setTextFormat(Qt::PlainText);
        l->setText(QString::fromLatin1(text));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    auto field = [this] { return new QLineEdit(client); };

    CheckBoxHighlight = check("Highlight Text", kLeftMargin);
    CheckBoxAlert = check("Play Alert", 268);
    ListboxSetup = new QTableWidget(0, 2, client);
    showFocusWithoutCurrentCell(ListboxSetup);
    selection::makeReadable(ListboxSetup);
    ListboxSetup->setHorizontalHeaderLabels({QStringLiteral("Word"), QStringLiteral("Score")});
    ListboxSetup->verticalHeader()->setVisible(false);
    ListboxSetup->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ListboxSetup->setSelectionMode(QAbstractItemView::SingleSelection);
    ListboxSetup->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListboxSetup->setDragDropMode(QAbstractItemView::NoDragDrop);
    // A scroll bar only when the words do not all show.
    ListboxSetup->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ListboxSetup->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::SelectedClicked);
    ListboxSetup->setContextMenuPolicy(Qt::CustomContextMenu);
    // The columns share the list's inner width, which is known only once the
    // list has laid itself out: they follow each resize of its viewport.
    ListboxSetup->viewport()->installEventFilter(this);
    // Insert adds a word, as the context menu's Add does.
    ListboxSetup->installEventFilter(this);
    Label1 = label("Min Highlight Score:");
    TextFieldMinScore = field();
    CheckBoxShowscore = check("Show Score", 140);
    Label2 = label("Hide Below:");
    TextFieldHideBelow = field();
    Label3 = label("Number/Letter Ratio >=");
    TextFieldNumLetRatioSize = field();
    Label4 = label("add score:");
    TextFieldNumLetRatioScore = field();
    Label5 = label("Max Word Length >=");
    TextField3MaxWordLenSize = field();
    Label6 = label("add score:");
    TextField3MaxWordLenScore = field();
    // The scores the two rules add are whole numbers.
    for (QLineEdit* score : {TextFieldNumLetRatioScore, TextField3MaxWordLenScore}) wholenumber::acceptOnly(score);
    placeSettingRows();
    const int top = listTop();
    ListboxSetup->setGeometry(0, top, client->width(), std::max(0, client->height() - top));
    // The keyboard goes through the controls as they read, the word list last,
    // which Tab leaves again (the arrows move in it).
    ListboxSetup->setTabKeyNavigation(false);
    anchors::setReadingTabOrder(client);
    CheckBoxHighlight->setFocus();
    drawFocusFromTheStart(this);
}

int WindowHighlightingText::listTop() const { return anchors::placed(client, {0, kListTop, 0, 0}).y(); }

void WindowHighlightingText::placeSettingRows() {
    // Each row: a label ending 4 px before its field, the field 50 wide, then the
    // same in the right half. The left labels end at 140 and keep the window's
    // margin of 12 on their left, like the check boxes above them, and the right
    // ones are 130 wide, or each column as wide as its widest text needs at the
    // window's font; the right half moves right only when the left labels leave
    // it no room. All in the design's coordinates, scaled to the desktop font.
    const std::array<std::array<QLabel*, 2>, 3> labels{{{Label1, Label2}, {Label3, Label4}, {Label5, Label6}}};
    const std::array<std::array<QLineEdit*, 2>, 3> fields{{{TextFieldMinScore, TextFieldHideBelow},
                                                           {TextFieldNumLetRatioSize, TextFieldNumLetRatioScore},
                                                           {TextField3MaxWordLenSize, TextField3MaxWordLenScore}}};
    const double scale = anchors::designScale(client->font());
    const auto at = [scale](int v) { return anchors::scaled(QSize(v, 0), scale).width(); };
    const int tops[] = {at(45), at(77), at(110)};
    const int kGap = at(4), kFieldWidth = at(50), kFieldHeight = at(22), kMargin = at(kLeftMargin);
    int leftEnd = at(140), rightWidth = 0;
    for (const auto& row : labels) {
        leftEnd = std::max(leftEnd, kMargin + row[0]->sizeHint().width());
        rightWidth = std::max(rightWidth, row[1]->sizeHint().width());
    }
    const int rightStart = leftEnd + kGap + kFieldWidth + at(2);
    const int rightEnd = std::max(at(196 + 130), rightStart + rightWidth);
    for (size_t r = 0; r < labels.size(); ++r) {
        labels[r][0]->setGeometry(kMargin, tops[r], leftEnd - kMargin, kFieldHeight);
        fields[r][0]->setGeometry(leftEnd + kGap, tops[r], kFieldWidth, kFieldHeight);
        labels[r][1]->setGeometry(rightStart, tops[r], rightEnd - rightStart, kFieldHeight);
        fields[r][1]->setGeometry(rightEnd + kGap, tops[r], kFieldWidth, kFieldHeight);
    }
    // No narrower than these rows and no lower than a few rows of the list below them.
    const int rowsWidth = std::max(rightEnd + kGap + kFieldWidth + at(10), CheckBoxAlert->geometry().right() + 1 + at(2));
    menuBar_->setMinimumContentPixels(QSize(rowsWidth, at(kListTop + kListMinimumRows)));
}

void WindowHighlightingText::attachHandlers() {
    connect(CheckBoxHighlight, &QCheckBox::toggled, this, [this](bool on) { app_.prefs.prefsHighlightText = on; });
    connect(CheckBoxAlert, &QCheckBox::toggled, this, [this](bool on) { app_.prefs.prefsAlertText = on; });
    connect(CheckBoxShowscore, &QCheckBox::toggled, this, [this](bool on) { app_.prefs.prefsDisplayScore = on; });
    connect(TextFieldMinScore, &QLineEdit::textChanged, this,
            [this](const QString& t) { app_.prefs.prefsMinimumHighlightScore = text::leadingInteger(t); });
    connect(TextFieldHideBelow, &QLineEdit::textChanged, this, [this](const QString& t) { app_.prefs.prefsHideBelowScore = t; });
    connect(TextFieldNumLetRatioSize, &QLineEdit::textChanged, this,
            [this](const QString& t) { app_.prefs.prefsNumLetRatioSize = t; });
    connect(TextFieldNumLetRatioScore, &QLineEdit::textChanged, this,
            [this](const QString& t) { app_.prefs.prefsNumLetRatioScore = t; });
    connect(TextField3MaxWordLenSize, &QLineEdit::textChanged, this,
            [this](const QString& t) { app_.prefs.prefsMaxWordLenSize = t; });
    connect(TextField3MaxWordLenScore, &QLineEdit::textChanged, this,
            [this](const QString& t) { app_.prefs.prefsMaxWordLenScore = t; });
    connect(ListboxSetup, &QTableWidget::itemChanged, this, [this](QTableWidgetItem*) {
        if (!filling_) UpdateHighlightInfo();
    });
    connect(ListboxSetup, &QWidget::customContextMenuRequested, this, &WindowHighlightingText::showContextMenu);
}

void WindowHighlightingText::appendRow(const QString& word, const QString& score) {
    const bool wasFilling = filling_;
    filling_ = true;
    const int row = ListboxSetup->rowCount();
    ListboxSetup->insertRow(row);
    ListboxSetup->setItem(row, 0, new QTableWidgetItem(word));
    ListboxSetup->setItem(row, 1, new QTableWidgetItem(score));
    filling_ = wasFilling;
}

void WindowHighlightingText::Event_Open() {
    CheckBoxAlert->setChecked(app_.prefs.prefsAlertText);
    CheckBoxHighlight->setChecked(app_.prefs.prefsHighlightText);

    filling_ = true;
    ListboxSetup->setRowCount(0);
    for (qsizetype i = 0; i < app_.prefs.prefsHighlightWords.size(); ++i) {
        const int64_t score = i < app_.prefs.prefsHighlightWordScores.size() ? app_.prefs.prefsHighlightWordScores.at(i) : 0;
        appendRow(app_.prefs.prefsHighlightWords.at(i), QString::number(score));
    }
    filling_ = false;

    TextFieldMinScore->setText(QString::number(app_.prefs.prefsMinimumHighlightScore));
    CheckBoxShowscore->setChecked(app_.prefs.prefsDisplayScore);
    TextFieldHideBelow->setText(app_.prefs.prefsHideBelowScore);
    TextFieldNumLetRatioSize->setText(app_.prefs.prefsNumLetRatioSize);
    // A stored score that is no whole number shows, and is kept from now on, as
    // the number it is read as.
    TextFieldNumLetRatioScore->setText(wholenumber::shown(app_.prefs.prefsNumLetRatioScore));
    TextField3MaxWordLenSize->setText(app_.prefs.prefsMaxWordLenSize);
    TextField3MaxWordLenScore->setText(wholenumber::shown(app_.prefs.prefsMaxWordLenScore));
}

void WindowHighlightingText::UpdateHighlightInfo() {
    app_.prefs.prefsHighlightWords.clear();
    app_.prefs.prefsHighlightWordScores.clear();
    for (int row = 0; row < ListboxSetup->rowCount(); ++row) {
        const QTableWidgetItem* word = ListboxSetup->item(row, 0);
        const QTableWidgetItem* score = ListboxSetup->item(row, 1);
        app_.prefs.prefsHighlightWords.append(word ? word->text() : QString());
        app_.prefs.prefsHighlightWordScores.append(score ? text::leadingInteger(score->text()) : 0);
    }
}

std::optional<std::vector<WindowHighlightingText::ContextItem>>
WindowHighlightingText::ListboxSetup_ConstructContextualMenu(int x, int y) {
    std::vector<ContextItem> items{ItemAdd};
    if (x < 0 || y < 0) {
        contextualRow = -1;
        return std::nullopt;
    }
    contextualRow = ListboxSetup->rowAt(y);
    if (contextualRow >= 0 && contextualRow < ListboxSetup->rowCount()) items.push_back(ItemDelete);
    return items;
}

bool WindowHighlightingText::ListboxSetup_ContextualMenuAction(ContextItem item) {
    switch (item) {
    case ItemDelete:
        if (contextualRow >= 0 && contextualRow < ListboxSetup->rowCount()) {
            ListboxSetup->removeRow(int(contextualRow));
            UpdateHighlightInfo();
        }
        break;
    case ItemAdd:
        appendRow(QStringLiteral("Text"), QStringLiteral("1"));
        UpdateHighlightInfo();
        break;
    }
    return false;
}

void WindowHighlightingText::showContextMenu(const QPoint& pos) {
    const auto items = ListboxSetup_ConstructContextualMenu(pos.x(), pos.y());
    if (!items) return;
    QMenu menu(this);
    for (ContextItem item : *items) {
        QAction* action = menu.addAction(item == ItemAdd ? QStringLiteral("Add") : QStringLiteral("Delete"));
        action->setData(int(item));
        if (item == ItemAdd) {
            // the key that does the same in the list
            action->setShortcut(QKeySequence(Qt::Key_Insert));
            action->setShortcutVisibleInContextMenu(true);
        }
    }
    if (QAction* chosen = menu.exec(ListboxSetup->viewport()->mapToGlobal(pos)))
        ListboxSetup_ContextualMenuAction(ContextItem(chosen->data().toInt()));
}

void WindowHighlightingText::addWordByKeyboard() {
    ListboxSetup_ContextualMenuAction(ItemAdd);
    // The new word is chosen and its text open for typing over.
    const int row = ListboxSetup->rowCount() - 1;
    ListboxSetup->setCurrentCell(row, 0);
    ListboxSetup->editItem(ListboxSetup->item(row, 0));
    if (auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget())) editor->selectAll();
}

void WindowHighlightingText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // the menu bar host has sized the client area already
    const int top = listTop();
    ListboxSetup->setGeometry(0, top, client->width(), std::max(0, client->height() - top));
}

bool WindowHighlightingText::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListboxSetup && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->key() == Qt::Key_Insert && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            addWordByKeyboard();
            return true;
        }
    }
    if (watched == ListboxSetup->viewport() && event->type() == QEvent::Resize) {
        const int inner = static_cast<QResizeEvent*>(event)->size().width();
        ListboxSetup->setColumnWidth(0, inner * 3 / 4);
        ListboxSetup->setColumnWidth(1, inner - inner * 3 / 4);
    }
    return QWidget::eventFilter(watched, event);
}
