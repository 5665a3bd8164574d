#pragma once
// One aircraft of the aircraft-metadata file: a plain record made by the table's
// look-up. Only the columns the program shows are kept; the file's other
// columns (owner, serial number, dates, ...) are read past and not stored.
#include <QString>

class AircraftClass {
public:
    QString tail;
    QString subModel;
    QString operator_;  // "operator" is a C++ keyword
    QString manufacturer;
    QString model;
    QString engines;
};
