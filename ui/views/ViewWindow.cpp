/*
 * Holds two helpers. One sets a window's frame, size limits and delete-on-close; the other copies
 * the colour and font preferences onto a widget.
 */
#include "ui/views/ViewWindow.h"

#include <QWidget>

#include "core/App.h"

namespace views {

void setUpDocumentWindow(QWidget* window, const QString& title) {
    // Closing frees the window, so windows opened without a kept pointer are still released.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    // a minimum the window set for its content stays
    window->setMinimumSize(window->minimumSize().expandedTo(QSize(64, 64)));
    window->setMaximumSize(32000, 32000);
    // Callers run this in their constructors, before show, since setWindowFlags on a shown widget
    // hides it.
    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                           Qt::WindowCloseButtonHint);
}

void applyTextAppearance(QWidget* area) {
    const App& a = app();
    QPalette pal = area->palette();
    pal.setColor(QPalette::Base, a.prefs.prefsBackgroundColor);
    pal.setColor(QPalette::Text, a.prefs.prefsTextColor);
    if (pal != area->palette()) area->setPalette(pal);
    QFont f = area->font();
    if (!a.prefs.prefsTextFont.isEmpty()) f.setFamilies({a.prefs.prefsTextFont});
    if (a.prefs.prefsTextSize > 0) f.setPointSizeF(double(a.prefs.prefsTextSize));
    if (f != area->font()) area->setFont(f);
}

}  // namespace views
