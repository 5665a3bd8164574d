#pragma once
// Tick labels of the caller's own making (tick type 99).
#include <QString>

class GTCustomTickFormatter {
public:
    virtual ~GTCustomTickFormatter() = default;
    virtual QString format(double value) = 0;
};
