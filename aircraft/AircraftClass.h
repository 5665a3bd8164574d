#pragma once
// One aircraft of the aircraft-metadata file: a plain record, filled by the load only.
#include <QString>

class AircraftClass {
public:
    QString tail;
    QString subModel;
    QString serialNumber;
    QString icaoAircraftType;
    QString operator_;  // "operator" is a C++ keyword
    QString operatorCallsign;
    QString operatorICAO;
    QString operatorIATA;
    QString manufacturerICAO;
    QString manufacturer;
    QString model;
    QString icao24;
    QString owner;
    QString registeredUntil;
    QString registered;
    QString engines;
    QString built;
};
