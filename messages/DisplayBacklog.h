#pragma once
// Decoded messages on their way to the text areas. Message processing queues
// each run, and each request to bring an area's end into view, as it handles the
// messages of a tick; the tick then shows them, oldest first, for a few
// milliseconds at most. What does not fit waits for the next tick in its order,
// so a flood of messages never holds up the main thread and none is lost.
//
// Main thread only.
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <utility>

#include "messages/MessageInterfaces.h"

class DisplayBacklog {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // The areas: decoder tabs by their index from 0, then these two.
    static constexpr int kCombined = -1;
    static constexpr int kKiosk = -2;

    struct Item {
        int area = 0;
        bool scroll = false;  // bring the area's end into view, rather than append the run
        StyledRun run;
    };

    explicit DisplayBacklog(Clock clock = &std::chrono::steady_clock::now) : clock_(std::move(clock)) {}
    void setClock(Clock clock) { clock_ = std::move(clock); }

    void append(int area, const StyledRun& run) { items_.push_back(Item{area, false, run}); }
    void scrollToEnd(int area) { items_.push_back(Item{area, true, {}}); }
    // Forgets what still waits for one area, whose text was just cleared.
    void discard(int area);

    bool empty() const { return items_.empty(); }
    size_t size() const { return items_.size(); }

    // Hands the waiting items to `show`, oldest first, until `budget` has passed.
    // The first item is always shown, so the backlog moves on however slow a
    // single item is. Returns the number of items shown.
    size_t showFor(std::chrono::nanoseconds budget, const std::function<void(const Item&)>& show);

private:
    Clock clock_;
    std::deque<Item> items_;
};
