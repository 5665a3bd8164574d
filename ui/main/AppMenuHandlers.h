#pragma once
// The menu commands that belong to no single window: they act whatever window
// is in front. Installed once at start-up, before any window exists, together
// with the main window's entry in the application's window registry.
class QString;

namespace appmenu {

// Binds the application-wide handlers, registers the main window's accessor and
// routes the debug lines of the application object to the main window.
void install();

// The About box's message.
QString aboutText();

// The application-wide handlers, callable directly (tests, other windows).
bool _EditAboutVornakACARS_Action();
bool _FileSetDirectoryToMonitorForNewIQFiles_Action();
bool _FileAbortProcessing_Action();
bool _FileMonitorIQFileDirectory_Action();
bool _EditSetTextColor_Action();
bool _EditSetBackgroundColor_Action();
bool _EditSetSelectionColor_Action();
bool _EditSetHighlightColor_Action();
bool _EditAutoScrollMessagesWindows_Action();
bool _EditUpdateMessagesWindows_Action();

}  // namespace appmenu
