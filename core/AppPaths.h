#pragma once
// Where the program keeps its own files: the maker's folder "VornakSystems" in
// the user's XDG data folder (~/.local/share unless XDG_DATA_HOME says otherwise).
#include <QString>

namespace apppaths {

// The user's data folder; empty when the system names none.
QString applicationDataFolder();
// <data folder>/VornakSystems; empty when there is no data folder.
QString vendorFolder();
// The preferences file in the maker's folder; empty when there is no data folder.
QString preferencesFile();
// The one-line marker file "temp" in the maker's folder; empty when there is no data folder.
QString appDataMarkerFile();

inline constexpr const char* kVendorFolderName = "VornakSystems";
inline constexpr const char* kPreferencesFileName = "VKQ Pexarin ACARS Prefs";
inline constexpr const char* kMarkerFileName = "temp";

}  // namespace apppaths
