/*
 * Builds the paths of the program's own files under the writable generic data location; an empty
 * base at any step gives an empty path rather than a relative one.
 */
#include "core/AppPaths.h"

#include <QStandardPaths>

namespace apppaths {

QString applicationDataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

static QString inVendorFolder(const char* name) {
    const QString vendor = vendorFolder();
    // Only joins strings: nothing here creates the folder or checks that it exists.
    return vendor.isEmpty() ? QString() : vendor + QLatin1Char('/') + QLatin1String(name);
}

QString vendorFolder() {
    const QString base = applicationDataFolder();
    return base.isEmpty() ? QString() : base + QLatin1Char('/') + QLatin1String(kVendorFolderName);
}

QString preferencesFile() { return inVendorFolder(kPreferencesFileName); }
QString appDataMarkerFile() { return inVendorFolder(kMarkerFileName); }

}  // namespace apppaths
