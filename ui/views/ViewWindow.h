#pragma once
// What the message views' windows share: the document-window frame they open
// with, and the user's text look applied to a text area.
class QString;
class QWidget;

namespace views {

// A resizable document window (64 x 64 up to 32000 x 32000, close, minimise and
// maximise buttons) that is deleted when closed.
void setUpDocumentWindow(QWidget* window, const QString& title);

// Background and text colours, the font when one is chosen and the size when
// set; a setting equal to the present one is left alone (no re-layout).
void applyTextAppearance(QWidget* area);

}  // namespace views
