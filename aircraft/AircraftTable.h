#pragma once
// The aircraft table: every aircraft of "aircraftDatabase.csv", sorted by tail
// (dashes, dots and blanks and letter case ignored), and the look-up of one
// registration in it.
//
// The file (the public dataset is some 100 MB, and users keep bigger copies)
// is read on a thread of its own, so the window never waits for it. A load
// empties the table at once; look-ups find nothing until the new table is put
// in place, on the owner's thread through its event loop, and the count line
// is written then. Only the columns the program shows are kept, packed into
// large text blocks, so the table takes a fraction of the file's size.
//
// Owner's thread only (the thread that made the table, with an event loop);
// the loading thread touches nothing but its own new table.
#include <QString>
#include <functional>
#include <memory>
#include <thread>

#include "aircraft/AircraftClass.h"
#include "aircraft/AircraftFolders.h"

class QObject;

class AircraftTable {
public:
    using Record = std::shared_ptr<const AircraftClass>;
    using DebugLine = std::function<void(const QString&)>;

    AircraftTable();
    explicit AircraftTable(AircraftFolders folders);
    ~AircraftTable();  // stops a running load and waits for its thread
    AircraftTable(const AircraftTable&) = delete;
    AircraftTable& operator=(const AircraftTable&) = delete;

    // Where the load looks for the file (and the download saves it).
    const AircraftFolders& folders() const { return folders_; }
    void setFolders(AircraftFolders folders) { folders_ = std::move(folders); }

    // Starts loading the table from the first "aircraftDatabase.csv" found in
    // the application folder, Documents, then the maker's folder. True when a
    // file was found and opened: the table is then empty until the read has
    // ended, and the count line goes to debugLine when the new table is in
    // place. False leaves the table as it was. A load started while another
    // runs replaces it.
    bool ReadFileAircraftDatabase(const DebugLine& debugLine = {});
    // Loads from one file; the same rules (and result) as above.
    bool loadFile(const QString& path, const DebugLine& debugLine = {});

    bool isLoading() const { return load_ != nullptr; }
    // Waits for a running load and puts its table in place now (tests, benchmarks).
    void waitForLoad();

    // The record whose tail matches the registration (dots, dashes and blanks
    // of either ignored; letter case ignored), or null. The record is the
    // caller's own copy.
    Record FindAircraftInDatabase(const QString& registration) const;

    size_t size() const;
    // Record i in table order (by tail), i < size().
    Record recordAt(size_t i) const;

    // The path of the file the load would use, or empty when there is none.
    QString locateDatabaseFile() const;

    // The key a registration is looked up by: "-", " " and "." removed.
    static QString lookupKey(const QString& registration);

    struct Data;

private:
    struct Load;
    void finishLoad(const std::shared_ptr<Load>& load);
    void stopLoad();

    AircraftFolders folders_ = AircraftFolders::standard();
    std::shared_ptr<const Data> data_;
    std::shared_ptr<Load> load_;  // the running load, if any
    std::thread worker_;
    std::unique_ptr<QObject> receiver_;  // the loading thread's way back to the owner's thread
};
