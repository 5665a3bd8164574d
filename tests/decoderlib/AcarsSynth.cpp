#include "AcarsSynth.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>

namespace synth {
namespace {

uint8_t withParity(uint8_t c)
{
    // Bit 7 is set when the low seven bits hold an even number of ones, so every byte ends with an
    // odd count; 0x41 has two ones and becomes 0xC1.
    c &= 0x7F;
    int ones = 0;
    for (int i = 0; i < 7; ++i)
        ones += (c >> i) & 1;
    return (ones % 2 == 0) ? static_cast<uint8_t>(c | 0x80) : c;
}

uint16_t kermit(const std::vector<uint8_t>& bytes)
{
    // Starts from zero and shifts right, xoring in 0x8408 whenever a 1 drops off the low end.
    uint16_t crc = 0;
    for (uint8_t byte : bytes) {
        crc ^= byte;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

} // namespace

std::vector<uint8_t> airBytes(const Block& b)
{
    std::vector<uint8_t> body;
    body.push_back(withParity(static_cast<uint8_t>(b.mode)));
    for (char c : b.address)
        body.push_back(withParity(static_cast<uint8_t>(c)));
    body.push_back(withParity(static_cast<uint8_t>(b.ack)));
    for (char c : b.label)
        body.push_back(withParity(static_cast<uint8_t>(c)));
    body.push_back(withParity(static_cast<uint8_t>(b.blockId)));
    // The 0x02 byte and the text appear only when there is text; an empty text goes straight from
    // the block id to the end byte.
    if (!b.text.empty()) {
        body.push_back(withParity(0x02));
        for (char c : b.text)
            body.push_back(withParity(static_cast<uint8_t>(c)));
    }
    // 0x03 marks the last block of a message, 0x17 any other; both are inside the checksum.
    body.push_back(withParity(b.lastBlock ? 0x03 : 0x17));
    const uint16_t crc = kermit(body);
    // Checksum is stored low byte first.
    body.push_back(static_cast<uint8_t>(crc & 0xFF));
    body.push_back(static_cast<uint8_t>(crc >> 8));
    // Flips run after the checksum is computed, so the block no longer matches it; bit 10 flips
    // mask 0x04 in byte 1, and the checksum bytes can be hit as well.
    for (int bit : b.flipBits)
        body[static_cast<size_t>(bit / 8)] ^= static_cast<uint8_t>(1 << (bit % 8));
    // Added after the flips, so the closing byte is never damaged.
    body.push_back(withParity(0x7F));
    return body;
}

std::vector<std::complex<float>> render(double fs, double seconds, const std::vector<Burst>& bursts,
                                        double noisePower, uint32_t seed)
{
    const size_t n = static_cast<size_t>(fs * seconds);
    std::vector<std::complex<double>> acc(n);
    for (const Burst& burst : bursts) {
        // Sixteen all-ones bytes come before the fixed header bytes and the block, and one more
        // follows it.
        std::vector<uint8_t> air(16, 0xFF); // pre-key
        for (uint8_t c : {0x2B, 0x2A, 0x16, 0x16, 0x01})
            air.push_back(withParity(c));
        const auto body = airBytes(burst.block);
        air.insert(air.end(), body.begin(), body.end());
        air.push_back(0xFF);
        std::vector<int> bits;
        for (uint8_t c : air)
            for (int i = 0; i < 8; ++i)
                bits.push_back((c >> i) & 1);
        // At 48000 samples per second this is 20 samples per bit, and the 5 ms lead below adds 240
        // unmodulated samples first.
        const double samplesPerBit = fs / 2400.0;
        const size_t first = static_cast<size_t>(burst.startSec * fs);
        const size_t carrierLead = static_cast<size_t>(0.005 * fs);
        const size_t len = static_cast<size_t>(bits.size() * samplesPerBit) + carrierLead;
        double audioPhase = 0;
        int prev = 1;
        // Samples past the end of the buffer are dropped, so a burst may start near the end and be
        // cut off.
        for (size_t i = 0; i < len && first + i < n; ++i) {
            double env = 1;
            if (i >= carrierLead) {
                const size_t bitIndex = static_cast<size_t>((i - carrierLead) / samplesPerBit);
                // Rounding can put the last few samples one bit past the end, so the index is held
                // at the last bit.
                const int bit = bits[std::min(bitIndex, bits.size() - 1)];
                // The tone is chosen by whether this bit repeats the one before.
                const size_t prevIndex = bitIndex == 0 ? 0 : bitIndex - 1;
                // The first bit is compared with an assumed 1.
                prev = bitIndex == 0 ? 1 : bits[prevIndex];
                const double tone = (bit == prev) ? 2400.0 : 1200.0;
                // The phase is accumulated rather than computed from time, so switching tones does
                // not make it jump.
                audioPhase += 2 * M_PI * tone / fs;
                env = 1 + burst.modIndex * std::cos(audioPhase);
            }
            const double t = static_cast<double>(first + i) / fs;
            // Time comes from the absolute sample index, so the carrier phase runs on across
            // bursts; overlapping bursts add.
            acc[first + i] += burst.amplitude * env * std::polar(1.0, 2 * M_PI * burst.offsetHz * t + burst.carrierPhase);
        }
    }
    std::vector<std::complex<float>> out(n);
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0, std::sqrt(noisePower / 2));
    for (size_t i = 0; i < n; ++i) {
        std::complex<double> v = acc[i];
        if (noisePower > 0)
            v += std::complex<double>(gauss(rng), gauss(rng));
        out[i] = std::complex<float>(v);
    }
    return out;
}

void writeIq(const std::string& path, const std::vector<std::complex<float>>& iq, int bits, size_t header)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    // header bytes of 'H' stand before the samples, so a reader must be told to skip them.
    std::vector<char> filler(header, 'H');
    f.write(filler.data(), static_cast<std::streamsize>(filler.size()));
    std::vector<uint8_t> buf;
    // Eight bytes per sample is the float case, the largest format.
    buf.reserve(iq.size() * 8);
    auto put = [&](double v) {
        v = std::clamp(v, -1.0, 1.0);
        switch (bits) {
        case 8:
            // Offset unsigned: -1 gives 1, 0 gives 128, 1 gives 255.
            buf.push_back(static_cast<uint8_t>(std::lround(v * 127) + 128));
            break;
        case 16: {
            // Signed, low byte first; 24 bits below follow the same order.
            const int16_t s = static_cast<int16_t>(std::lround(v * 32767));
            buf.push_back(static_cast<uint8_t>(s & 0xFF));
            buf.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
            break;
        }
        case 24: {
            const int32_t s = static_cast<int32_t>(std::lround(v * 8388607));
            for (int k = 0; k < 3; ++k)
                buf.push_back(static_cast<uint8_t>((s >> (8 * k)) & 0xFF));
            break;
        }
        // Any other width writes 32-bit floats in the machine's own byte order.
        default: {
            const float x = static_cast<float>(v);
            uint8_t b[4];
            std::memcpy(b, &x, 4);
            buf.insert(buf.end(), b, b + 4);
        }
        }
    };
    for (const auto& s : iq) {
        put(s.real());
        put(s.imag());
    }
    f.write(reinterpret_cast<const char*>(buf.data()), static_cast<std::streamsize>(buf.size()));
}

} // namespace synth
