#pragma once
// The folders the aircraft database reads from and writes to.
#include <QString>

struct AircraftFolders {
    QString applicationFolder;  // the folder of the running program
    QString documentsFolder;    // the user's Documents
    QString vendorFolder;       // the maker's folder in the application-data folder
    QString resourcesFolder;    // where the built-in "AIRCRAFT.CSV" lies

    // The program's own folders, as the running program finds them.
    static AircraftFolders standard();
};
