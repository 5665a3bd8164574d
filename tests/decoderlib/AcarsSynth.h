#pragma once
// A small ACARS burst synthesiser for the tests. It builds its blocks, parity and
// CRC on its own, written plainly, so that a fault in the decoder's framer cannot
// hide behind the same fault here.
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

namespace synth {

struct Block {
    char mode = '2';
    std::string address = ".N12345"; // 7 characters
    char ack = 0x15;                  // NAK
    std::string label = "H1";
    char blockId = '1';
    std::string text;                 // empty: ETX right after the block id
    bool lastBlock = true;            // ETX, else ETB
    std::vector<int> flipBits;        // bit indices counted from the mode character's first bit
};

struct Burst {
    double offsetHz = 0;   // from the recording's centre
    double startSec = 0;
    Block block;
    double modIndex = 0.8;
    double amplitude = 0.1;
    double carrierPhase = 0.3;
};

// Air bytes of a block from the mode character to the DEL, parity and BCS included.
std::vector<uint8_t> airBytes(const Block& b);

// Complex baseband of the recording: the bursts, plus complex noise of the given
// power per sample (0: none).
std::vector<std::complex<float>> render(double sampleRate, double seconds, const std::vector<Burst>& bursts,
                                        double noisePower = 0, uint32_t seed = 1);

// Writes interleaved I/Q after `header` bytes of filler, in the given width.
void writeIq(const std::string& path, const std::vector<std::complex<float>>& iq, int bits, size_t header = 0);

} // namespace synth
