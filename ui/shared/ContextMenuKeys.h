#pragma once
// The keys that open a context menu: the Menu key and Shift+F10 open the menu of
// the control that holds the keyboard, as a right-click on it would: a list's
// at its current row, a text's at its cursor, anything else at its middle. One
// filter on the whole program, for as long as the object lives.
#include <QObject>
#include <QPoint>

class QWidget;

class ContextMenuKeys final : public QObject {
public:
    ContextMenuKeys();
    ~ContextMenuKeys() override;
    ContextMenuKeys(const ContextMenuKeys&) = delete;
    ContextMenuKeys& operator=(const ContextMenuKeys&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where the keys ask `control` for its menu: the widget that gets the
    // request (a scrolling control's viewport, as for a right-click) and the
    // place in it.
    struct Request {
        QWidget* target = nullptr;
        QPoint pos;
    };
    static Request requestFor(QWidget* control);
    void open(QWidget* control);

    int sending_ = 0;            // our own requests on their way
    bool platformOpened_ = false;  // the platform made a request of the Menu key's press
};
