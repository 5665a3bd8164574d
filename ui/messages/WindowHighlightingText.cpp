#include "ui/messages/WindowHighlightingText.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QResizeEvent>
#include <QTableWidget>

#include "core/App.h"
#include "ui/shared/MenuBarHost.h"
#include "ui/shared/SingleWindow.h"
#include "core/TextUtil.h"

namespace {
SingleWindow<WindowHighlightingText> gSingle;
constexpr int kListTop = 142;
}

WindowHighlightingText::WindowHighlightingText(App& app, QWidget* parent) : QWidget(parent, Qt::Window), app_(app) {
    setWindowTitle(QStringLiteral("Text To Highlight"));
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    // The controls stand in a client area below the shared menu bar, 390 x 496 at opening.
    client = new QWidget(this);
    menuBar_ = new MenuBarHost(app.registry.hooks, this, client, QSize(390, 496));
    CreateControls();
    Event_Open();
    attachHandlers();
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
        box->setGeometry(x, 12, 120, 20);
        return box;
    };
    auto label = [this](const char* text, int x, int y, int w) {
        auto* l = new QLabel(QString::fromLatin1(text), client);
        l->setGeometry(x, y, w, 22);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    auto field = [this](int x, int y) {
        auto* f = new QLineEdit(client);
        f->setGeometry(x, y, 50, 22);
        return f;
    };

    CheckBoxHighlight = check("Highlight Text", 12);
    CheckBoxAlert = check("Play Alert", 268);
    ListboxSetup = new QTableWidget(0, 2, client);
    ListboxSetup->setHorizontalHeaderLabels({QStringLiteral("Word"), QStringLiteral("Score")});
    ListboxSetup->verticalHeader()->setVisible(false);
    ListboxSetup->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ListboxSetup->setSelectionMode(QAbstractItemView::SingleSelection);
    ListboxSetup->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListboxSetup->setDragDropMode(QAbstractItemView::NoDragDrop);
    ListboxSetup->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ListboxSetup->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::SelectedClicked);
    ListboxSetup->setContextMenuPolicy(Qt::CustomContextMenu);
    Label1 = label("Min Highlight Score:", 0, 45, 140);
    TextFieldMinScore = field(144, 45);
    CheckBoxShowscore = check("Show Score", 140);
    Label2 = label("Hide Below:", 196, 45, 130);
    TextFieldHideBelow = field(330, 45);
    Label3 = label("Number/Letter Ratio >=", 0, 77, 140);
    TextFieldNumLetRatioSize = field(144, 77);
    Label4 = label("add score:", 196, 77, 130);
    TextFieldNumLetRatioScore = field(330, 77);
    Label5 = label("Max Word Length >=", 0, 110, 140);
    TextField3MaxWordLenSize = field(144, 110);
    Label6 = label("add score:", 196, 110, 130);
    TextField3MaxWordLenScore = field(330, 110);
    ListboxSetup->setGeometry(0, kListTop, client->width(), client->height() - kListTop);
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
    TextFieldNumLetRatioScore->setText(app_.prefs.prefsNumLetRatioScore);
    TextField3MaxWordLenSize->setText(app_.prefs.prefsMaxWordLenSize);
    TextField3MaxWordLenScore->setText(app_.prefs.prefsMaxWordLenScore);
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
    }
    if (QAction* chosen = menu.exec(ListboxSetup->viewport()->mapToGlobal(pos)))
        ListboxSetup_ContextualMenuAction(ContextItem(chosen->data().toInt()));
}

void WindowHighlightingText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // the menu bar host has sized the client area already
    const int listHeight = std::max(0, client->height() - kListTop);
    ListboxSetup->setGeometry(0, kListTop, client->width(), listHeight);
    const int inner = ListboxSetup->viewport()->width();
    ListboxSetup->setColumnWidth(0, inner * 3 / 4);
    ListboxSetup->setColumnWidth(1, inner - inner * 3 / 4);
}
