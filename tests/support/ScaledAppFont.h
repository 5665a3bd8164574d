#pragma once
// Makes the application's font `scale` times the platform's, as a desktop with
// larger text does, for windows made in this scope; the platform's font is
// back at the end of the scope.
#include <QApplication>
#include <QFont>

class ScaledAppFont {
public:
    explicit ScaledAppFont(double scale) : platform_(QApplication::font()) {
        QFont f = platform_;
        f.setPointSizeF(platform_.pointSizeF() * scale);
        QApplication::setFont(f);
    }
    ~ScaledAppFont() { QApplication::setFont(platform_); }
    ScaledAppFont(const ScaledAppFont&) = delete;
    ScaledAppFont& operator=(const ScaledAppFont&) = delete;

private:
    QFont platform_;
};
