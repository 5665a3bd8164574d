#pragma once
// A tab panel whose pages cover the whole panel, tabs included, so that the
// controls on a page are placed in the panel's own coordinates. The tab bar
// lies over the top of the pages.
#include <QWidget>
#include <vector>

class QTabBar;

class TabPanel : public QWidget {
    Q_OBJECT
public:
    explicit TabPanel(QWidget* parent = nullptr);

    int count() const;
    // The selected page.
    int value() const;
    void setValue(int page);

    QWidget* page(int index) const;
    QString caption(int index) const;
    void setCaption(int index, const QString& caption);
    // Inserts an empty page at `index` and returns it.
    QWidget* insertPage(int index, const QString& caption);
    // Removes the page at `index` and deletes it with its controls.
    void removePage(int index);
    QTabBar* tabBar() const { return bar_; }

signals:
    // The selected page changed; the argument is its index.
    void Change(int index);
    // The panel (and with it every page) has a new size.
    void resized();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutParts();
    QTabBar* bar_;
    void showSelected();
    std::vector<QWidget*> pages_;
};
