#pragma once
// A KiwiSDR recording of silence for the tests that need a real recording the
// program takes: 12 kS/s, 16-bit I/Q, the centre in its name.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <gtest/gtest.h>

// Writes `seconds` of silence to `path` (name it as KiwiSDR does, e.g.
// "st_2024-01-15T10_10_00Z_131550.00_iq.wav").
inline void writeKiwiRecording(const QString& path, uint32_t seconds) {
    const uint32_t data = seconds * 48000;
    QByteArray h(44, '\0');
    const auto put = [&h](int at, uint32_t v, int width) {
        for (int i = 0; i < width; ++i) h[at + i] = char((v >> (8 * i)) & 0xff);
    };
    h.replace(0, 4, "RIFF");
    put(4, data + 36, 4);
    h.replace(8, 8, "WAVEfmt ");
    put(16, 16, 4);
    put(20, 1, 2);
    put(22, 2, 2);
    put(24, 12000, 4);
    put(28, 48000, 4);
    put(32, 4, 2);
    put(34, 16, 2);
    h.replace(36, 4, "data");
    put(40, data, 4);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(h);
    f.write(QByteArray(qsizetype(data), '\0'));
}
