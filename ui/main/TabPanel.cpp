/*
 * Lays a QTabBar over the top of a stack of page widgets that each fill the whole panel, showing
 * only the page the bar has selected. pages_ holds the pages in the same order as the bar's tabs,
 * so insert and remove change both at one index. Every change ends by showing the selected page
 * and raising the bar above the pages. A resize stretches every page to the panel and then emits
 * resized().
 */
#include "ui/main/TabPanel.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

TabPanel::TabPanel(QWidget* parent) : QWidget(parent) {
    bar_ = new QTabBar(this);
    bar_->setUsesScrollButtons(true);
    bar_->setExpanding(false);
    bar_->setDrawBase(false);
    // The pages are switched before Change is emitted, so a handler already finds the new page
    // visible.
    connect(bar_, &QTabBar::currentChanged, this, [this](int i) {
        showSelected();
        emit Change(i);
    });
    layoutParts();
}

int TabPanel::count() const { return bar_->count(); }
int TabPanel::value() const { return bar_->currentIndex(); }
void TabPanel::setValue(int page) {
    if (page >= 0 && page < count()) bar_->setCurrentIndex(page);
}
QWidget* TabPanel::page(int index) const {
    return index >= 0 && index < int(pages_.size()) ? pages_[size_t(index)] : nullptr;
}
QString TabPanel::caption(int index) const { return bar_->tabText(index); }
void TabPanel::setCaption(int index, const QString& caption) { bar_->setTabText(index, caption); }

QWidget* TabPanel::insertPage(int index, const QString& caption) {
    auto* page = new QWidget(this);
    page->setGeometry(rect());
    page->hide();
    pages_.insert(pages_.begin() + index, page);
    // The first page inserted becomes the selected one; its signal must find the page in place.
    bar_->insertTab(index, caption);
    showSelected();
    // The new page was created after the bar and would otherwise cover it.
    bar_->raise();
    return page;
}

void TabPanel::removePage(int index) {
    if (index < 0 || index >= int(pages_.size())) return;
    QWidget* page = pages_[size_t(index)];
    // Erased before removeTab, so a currentChanged fired by the removal indexes only the remaining
    // pages.
    pages_.erase(pages_.begin() + index);
    bar_->removeTab(index);
    delete page;
    showSelected();
}

void TabPanel::showSelected() {
    const int selected = bar_->currentIndex();
    for (size_t i = 0; i < pages_.size(); ++i) pages_[i]->setVisible(int(i) == selected);
    bar_->raise();
}

void TabPanel::layoutParts() {
    for (QWidget* p : pages_) p->setGeometry(rect());
    bar_->setGeometry(0, 0, width(), bar_->sizeHint().height());
    bar_->raise();
}

void TabPanel::resizeEvent(QResizeEvent*) {
    layoutParts();
    emit resized();
}

void TabPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QStyleOptionTabWidgetFrame opt;
    opt.initFrom(this);
    // The frame starts one pixel above the bar's bottom edge, so the tabs overlap its top line;
    // with a 24-pixel bar, the frame's top is at y = 23.
    opt.rect = rect().adjusted(0, bar_->height() - 1, 0, 0);
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &opt, &p, this);
}
