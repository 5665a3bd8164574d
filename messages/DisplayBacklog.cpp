#include "messages/DisplayBacklog.h"

#include <algorithm>

void DisplayBacklog::discard(int area) {
    std::erase_if(items_, [area](const Item& item) { return item.area == area; });
}

size_t DisplayBacklog::showFor(std::chrono::nanoseconds budget, const std::function<void(const Item&)>& show) {
    const auto until = clock_() + budget;
    size_t shown = 0;
    while (!items_.empty()) {
        // Taken off before it is shown: what `show` queues goes behind it.
        const Item item = std::move(items_.front());
        items_.pop_front();
        show(item);
        ++shown;
        if (clock_() >= until) break;
    }
    return shown;
}
