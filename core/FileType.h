#pragma once
#include <QString>

// A file type of the open and save dialogs.
struct FileType {
    QString name;        // "WAV File (*.wav)"
    QString macType;     // "WAVE"
    QString extensions;  // "wav"
};
