// Writes the preferences file of a user who quit with every window that reopens
// at start-up open, in the data folder that HOME and XDG_DATA_HOME name, and
// prints how many windows such a start shows: the main window and every window
// of the window table (core/AppWindows.h) that has a reopen flag. The start-up
// check under a window manager starts the program on it and waits for that many.
#include <QCoreApplication>
#include <cstdio>

#include "core/App.h"
#include "core/AppWindows.h"
#include "core/PrefsFile.h"

int main(int argc, char** argv) {
    QCoreApplication qapp(argc, argv);
    App a;
    prefsfile::setDefaults(a.prefs);
    a.CreateVkqFolderIfNeeded();
    int shown = 1;  // the main window
    for (const appwindows::Info& w : appwindows::kAll) {
        if (!w.reopen) continue;
        a.prefs.*w.reopen = true;
        ++shown;
    }
    if (!a.WritePrefs()) {
        std::fprintf(stderr, "could not write the preferences file\n");
        return 1;
    }
    std::printf("%d\n", shown);
    return 0;
}
