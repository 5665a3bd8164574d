#pragma once

#include <QPointer>

// At most one window of a kind. `get()` gives the open window, or makes one
// when there is none; `existing()` only asks. The pointer forgets a deleted
// window by itself; a window that is to count as gone sooner (as soon as its
// close is accepted, or from the start of its own destructor) says so with
// `release(this)`, after which the next `get()` makes a new one.
template <typename W>
class SingleWindow {
public:
    // The open window, or null.
    W* existing() const { return window_.data(); }

    // The open window; when there is none, `make()` builds one, which is the
    // open one before `open` sets it up (so `existing()` already finds it).
    template <typename Make, typename Open>
    W& get(Make make, Open open) {
        if (W* w = window_.data()) return *w;
        W* w = make();
        window_ = w;
        open(*w);
        return *w;
    }

    // The window about to be made counts as the open one from its constructor on.
    void adopt(W* w) { window_ = w; }

    // `w` no longer counts as open, when it was the one.
    void release(const W* w) {
        if (window_.data() == w) window_.clear();
    }

private:
    QPointer<W> window_;
};
