#pragma once
// One decoded message queued for the statistics worker.
#include <QString>
#include "core/Date1904.h"

class LogClass {
public:
    Date1904 dt;          // the message's recording time
    QString plane;        // registration: the first seven characters of the message
    QString msg;          // the annotated message text
    int64_t frequencykHz = 0;
    QString flight;
    QString model;        // manufacturer, model and sub-model joined by blanks
};
