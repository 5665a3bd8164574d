#pragma once
// The aircraft table: every aircraft of "aircraftDatabase.csv", sorted by tail
// (letter case ignored), and the look-up of one registration in it.
//
// Main thread only. Records are shared: a look-up hands out the table's own
// record, which stays valid (and unchanged) even after a later load replaces
// the table.
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "aircraft/AircraftClass.h"
#include "aircraft/AircraftFolders.h"

class AircraftTable {
public:
    using Record = std::shared_ptr<const AircraftClass>;
    using DebugLine = std::function<void(const QString&)>;

    AircraftTable() = default;
    explicit AircraftTable(AircraftFolders folders) : folders_(std::move(folders)) {}

    // Where the load looks for the file (and the download saves it).
    const AircraftFolders& folders() const { return folders_; }
    void setFolders(AircraftFolders folders) { folders_ = std::move(folders); }

    // Loads the table from the first "aircraftDatabase.csv" found in the
    // application folder, Documents, then the maker's folder. True when a file
    // was found, opened and read (even with no record); false leaves the table
    // as it was. A successful load writes its count line through debugLine.
    bool ReadFileAircraftDatabase(const DebugLine& debugLine = {});
    // Loads from one file; the same rules (and result) as above.
    bool loadFile(const QString& path, const DebugLine& debugLine = {});

    // The record whose tail matches the registration (dots, dashes and blanks
    // of the registration ignored; letter case ignored), or null.
    Record FindAircraftInDatabase(const QString& registration) const;

    const std::vector<Record>& aircrafts() const { return aircrafts_; }
    size_t size() const { return aircrafts_.size(); }

    // The path of the file the load would use, or empty when there is none.
    QString locateDatabaseFile() const;

    // The key a registration is looked up by: "-", " " and "." removed.
    static QString lookupKey(const QString& registration);

private:
    AircraftFolders folders_ = AircraftFolders::standard();
    std::vector<Record> aircrafts_;
    std::vector<QString> keys_;  // the tails, case-folded, in table order
};
