#pragma once
// The plane list handed to the decoding library: a block of 100,000 records of
// 72 bytes (registration: up to 7 bytes and a zero at byte 0; description: up
// to 60 bytes and a zero at byte 8), built from the user's "ACARS.TXT" and, when
// the aircraft table cannot be loaded, from the built-in "AIRCRAFT.CSV".
#include <QByteArray>
#include <QString>
#include <functional>

#include "aircraft/AircraftFolders.h"
#include "decoderlib/qorvlib.h"

class AircraftTable;

class PlaneList {
public:
    static constexpr int kRecordSize = QORV_PLANE_RECORD_BYTES;
    static constexpr int kMaxRecords = 100000;
    static constexpr int kRegistrationBytes = 7;
    static constexpr int kDescriptionOffset = 8;
    static constexpr int kDescriptionBytes = 60;

    using DebugLine = std::function<void(const QString&)>;
    using TextSource = std::function<QString()>;

    PlaneList();

    // Builds the block anew from the registration list, has the aircraft table
    // loaded and, when that fails, adds the built-in list. Writes the count lines.
    void ReadPlanes(AircraftTable& table, const DebugLine& debugLine = {});

    // The text of the built-in list; by default the program's own AIRCRAFT().
    void setBuiltInText(TextSource source) { builtInText_ = std::move(source); }

    const QByteArray& planeListMB() const { return planeListMB_; }
    int numberPlanes() const { return numberPlanes_; }

    // Record n's two texts, read back from the block (for display and tests).
    QByteArray registrationAt(int n) const;
    QByteArray descriptionAt(int n) const;

private:
    // False when the block is full.
    bool writeRecord(const QString& registration, const QString& description);
    int readRegistrationList(const AircraftFolders& folders);
    int readBuiltInList();

    QByteArray planeListMB_;
    int numberPlanes_ = 0;
    TextSource builtInText_;
};

// The text of the built-in "AIRCRAFT.CSV" in the program's resource folder, read
// at the first call of the run and kept; empty when it cannot be read.
QString AIRCRAFT();
