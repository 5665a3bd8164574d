#pragma once
// A temporary program, Documents and maker's folder for one test.
#include <QDir>
#include <QTemporaryDir>

#include "aircraft/AircraftFolders.h"

struct TempAircraftFolders {
    QTemporaryDir dir;
    AircraftFolders folders;

    TempAircraftFolders() {
        for (const char* sub : {"app", "docs", "vendor"}) QDir(dir.path()).mkpath(sub);
        folders.applicationFolder = dir.filePath("app");
        folders.documentsFolder = dir.filePath("docs");
        folders.vendorFolder = dir.filePath("vendor");
    }
};
