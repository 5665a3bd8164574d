#pragma once
// A source of fixed fill colours for the parts of columns, bars and pie slices.
#include <QColor>
#include <cstdint>

class GTColorTableProvider {
public:
    virtual ~GTColorTableProvider() = default;
    virtual QColor getColor(int64_t index) = 0;
};
