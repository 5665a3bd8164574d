#pragma once
// Puts a window's menu bar above its content. The window gets the application's
// shared menu bar when the menuBarFor hook is installed, none otherwise; either
// way `content` fills the rest of the window and follows its size. The window
// is made taller by the bar's height, so that the content starts at its design
// size and the controls placed in it keep their design places. The design size
// is scaled to the window's font like every design coordinate
// (anchors::designScale).
#include <QObject>
#include <QSize>

struct AppHooks;
class QMenuBar;
class QWidget;

class MenuBarHost : public QObject {
public:
    MenuBarHost(const AppHooks& hooks, QWidget* window, QWidget* content, QSize contentSize);

    QMenuBar* bar() const { return bar_; }
    // The height the bar takes at the window's present width; 0 without a bar.
    int barHeight() const;
    // Makes the window no smaller than a content of `designMinimum` (in the
    // design's coordinates, scaled like the content) below its bar.
    void setMinimumContent(QSize designMinimum);
    // The same for a content measured in pixels.
    void setMinimumContentPixels(QSize content);

    // The smallest content of a window that shows a list: its headings and a
    // few rows, and room for a title bar's buttons.
    static constexpr QSize kListMinimum{240, 120};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int heightAt(int width) const;
    void place();

    QWidget* window_;
    QWidget* content_;
    QMenuBar* bar_ = nullptr;
};
