// Writes the preferences file of a user who quit with every window that reopens
// at start-up open, in the data folder that HOME and XDG_DATA_HOME name. The
// start-up check under a window manager starts the program on it.
#include <QCoreApplication>
#include <cstdio>

#include "core/App.h"
#include "core/PrefsFile.h"

int main(int argc, char** argv) {
    QCoreApplication qapp(argc, argv);
    App a;
    prefsfile::setDefaults(a.prefs);
    a.CreateVkqFolderIfNeeded();
    for (bool* flag : {&a.prefs.prefsOpenPlanesWindow, &a.prefs.prefsOpenFlightsWindow, &a.prefs.prefsOpenMessageListWindow,
                       &a.prefs.prefsOpenMessagePerMinuteWindow, &a.prefs.prefsOpenFrequencyListWindow,
                       &a.prefs.prefsOpenIqFilesToProcessWindow, &a.prefs.prefsOpenPlaneModelsWindow})
        *flag = true;
    if (!a.WritePrefs()) {
        std::fprintf(stderr, "could not write the preferences file\n");
        return 1;
    }
    return 0;
}
