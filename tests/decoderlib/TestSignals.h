#pragma once
// Recordings for the decoder tests, made with the project's ACARS generator
// (tools/acarsgen), so that the tests meet the same signal model as the tools.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "AcarsGenerator.h"

namespace testsig {

// Splits one read of a decoder's text into its messages, each ended by 0x01,
// appending them to `into`; returns what follows the last 0x01 (a read should
// never end inside a message).
inline std::string splitMessages(const char* text, int64_t length, std::vector<std::string>& into)
{
    std::string cur;
    for (int64_t i = 0; i < length; ++i) {
        if (text[i] == 0x01) {
            into.push_back(cur);
            cur.clear();
        } else {
            cur += text[i];
        }
    }
    return cur;
}

// A downlink-style block on a channel (MHz), carrier from `timeSec`, address
// ".N12345", NAK, clean and strong (70 dB-Hz) unless changed.
inline acarsgen::Burst burst(double channelMHz, double timeSec, const std::string& text, char blockId = '2',
                             const std::string& label = "H1", bool last = true)
{
    acarsgen::Burst b;
    b.timeSec = timeSec;
    b.channelMHz = channelMHz;
    b.address = ".N12345";
    b.blockId = blockId;
    b.label = label;
    b.text = text;
    b.lastBlock = last;
    b.carrierPhaseRad = timeSec * 7;
    return b;
}

inline acarsgen::RecordingSpec spec(double centreHz, double rate, double seconds, bool noise = false)
{
    acarsgen::RecordingSpec s;
    s.centreHz = centreHz;
    s.sampleRate = rate;
    s.durationSec = seconds;
    s.noise = noise;
    s.threads = 2;
    return s;
}

// A recording file in its own temporary folder.
struct Recording {
    QTemporaryDir dir;
    std::string path;
    Recording(const acarsgen::RecordingSpec& s, const std::vector<acarsgen::Burst>& bursts)
    {
        path = dir.filePath(QStringLiteral("rec.iq")).toStdString();
        std::string error;
        EXPECT_TRUE(acarsgen::writeRecording(path, s, bursts, &error)) << error;
    }
};

// The samples in memory, from the first.
inline std::vector<std::complex<float>> samples(const acarsgen::RecordingSpec& s,
                                                const std::vector<acarsgen::Burst>& bursts)
{
    std::vector<std::complex<float>> out;
    std::string error;
    EXPECT_TRUE(acarsgen::renderSamples(s, bursts, 0, static_cast<size_t>(s.durationSec * s.sampleRate), &out, &error))
        << error;
    return out;
}

// The block's bytes on the air from the mode character to the DEL, with the
// burst's flipBits applied (bit k: character k / 8, sent least significant first).
inline std::vector<uint8_t> airBytes(const acarsgen::Burst& b)
{
    std::vector<uint8_t> air = acarsgen::frameBytes(b);
    air.erase(air.begin(), air.begin() + acarsgen::kModeIndex);
    for (int bit : b.flipBits)
        air[static_cast<size_t>(bit / 8)] ^= static_cast<uint8_t>(1u << (bit % 8));
    return air;
}

} // namespace testsig
