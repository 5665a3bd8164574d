#include "LinkTrials.h"

#include "AcarsGenerator.h"
#include "Framer.h"

#include <cmath>
#include <complex>
#include <random>

namespace linktrials {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Rayleigh fading as a sum of sinusoids (Jakes' model with random arrival angles):
// mean power 1, Doppler spread fD.
class Fading {
public:
    Fading(double dopplerHz, std::mt19937_64& rng)
    {
        std::uniform_real_distribution<double> angle(0, 2 * kPi);
        for (auto& r : rays_)
            r = {2 * kPi * dopplerHz * std::cos(angle(rng)) / acarsgen::kBitRate, angle(rng)};
    }
    double amplitude(long bit) const
    {
        std::complex<double> g;
        for (const auto& r : rays_)
            g += std::polar(1.0, r.first * static_cast<double>(bit) + r.second);
        return std::abs(g) / std::sqrt(static_cast<double>(kRays));
    }

private:
    static constexpr int kRays = 16;
    std::pair<double, double> rays_[kRays];
};

// The pull on one block: a factor on each bit's level and the chance that the bit's
// decision turns there. Where the level is pulled to m of itself, a decision turns
// with a chance of 0.5 exp(-m / 0.1): half the time near 0, 1 in 40 at 0.3. A click
// tears a bit or three (any sign, a third of the level at most) and the level
// recovers behind it, as a receiver's gain does.
class Pulled {
public:
    Pulled(Pull pull, std::size_t from, std::size_t to, std::mt19937_64& rng)
    {
        if (pull == Pull::None || to <= from + 64)
            return;
        std::uniform_real_distribution<double> unit(0, 1);
        if (pull == Pull::Fade) {
            const std::size_t length = 16 + rng() % 49;
            start_ = from + rng() % (to - from - length);
            const double depth = 0.02 + 0.23 * unit(rng);
            for (std::size_t i = 0; i < length; ++i)
                level_.push_back(1 - (1 - depth) * std::sin(kPi * (static_cast<double>(i) + 0.5) / static_cast<double>(length)));
        } else {
            const std::size_t hit = 1 + rng() % 3, recovery = 8 + rng() % 25;
            start_ = from + rng() % (to - from - hit - recovery);
            for (std::size_t i = 0; i < hit; ++i)
                level_.push_back(-1); // torn: any sign, up to a third of the level
            const double low = 0.05 + 0.3 * unit(rng);
            for (std::size_t i = 0; i < recovery; ++i)
                level_.push_back(low + (1 - low) * static_cast<double>(i) / static_cast<double>(recovery));
        }
    }
    // The soft value of bit i, given the one the path made (sign of the sent bit
    // times its amplitude, plus noise).
    double apply(std::size_t i, double soft, std::mt19937_64& rng) const
    {
        if (i < start_ || i >= start_ + level_.size())
            return soft;
        std::uniform_real_distribution<double> unit(0, 1);
        const double m = level_[i - start_];
        if (m < 0)
            return (unit(rng) < 0.5 ? -1 : 1) * unit(rng) / 3 * std::fabs(soft);
        const double turned = unit(rng) < 0.5 * std::exp(-m / 0.1) ? -1 : 1;
        return turned * m * soft;
    }

private:
    std::size_t start_ = 0;
    std::vector<double> level_;
};

std::string printable(const std::vector<std::uint8_t>& chars)
{
    std::string s;
    for (std::uint8_t c : chars) {
        c &= 0x7F;
        s += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
    }
    return s;
}

} // namespace

void Tally::add(const Tally& o)
{
    sent += o.sent;
    withErrors += o.withErrors;
    clean += o.clean;
    repaired += o.repaired;
    wrong += o.wrong;
    undetected += o.undetected;
    wrongBlocks.insert(wrongBlocks.end(), o.wrongBlocks.begin(), o.wrongBlocks.end());
}

Tally run(const Path& path, int blocks, std::uint64_t seed)
{
    acarsgen::TrafficSpec traffic;
    traffic.messagesPerChannel = blocks;
    traffic.seed = seed;
    const std::vector<acarsgen::Burst> bursts = acarsgen::makeTraffic(traffic);
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> gauss(0, 1);
    const double sigma = 1 / std::sqrt(2 * std::pow(10, path.ebN0Db / 10));
    // The noise power beside a carrier of strength 1 (one of its two quadratures).
    const float beside = static_cast<float>(sigma * sigma / std::pow(10, 0.17) / 2);

    Tally t;
    std::vector<acars::RawBlock> read;
    acars::Framer framer([&](acars::RawBlock&& raw) { read.push_back(std::move(raw)); });
    for (acarsgen::Burst b : bursts) {
        b.preKeyBits = 32;
        const std::vector<std::uint8_t> air = acarsgen::frameBytes(b);
        const std::vector<std::uint8_t> sent(air.begin() + acarsgen::kModeIndex, air.end() - 3);
        const Fading fading(path.dopplerHz, rng);
        const long start = static_cast<long>(rng() % 100000);
        std::vector<std::uint8_t> bits = acarsgen::burstBits(b, 1);
        bits.resize(bits.size() + 64, 2); // the carrier is gone: noise only
        std::vector<std::uint8_t> sentBits = bits;
        if (path.flippedBits > 0 || path.doubledChars > 0) {
            b.bitErrors = path.flippedBits;
            b.doubleBitErrors = path.doubledChars;
            sentBits = acarsgen::burstBits(b, rng());
            sentBits.resize(bits.size(), 2);
        }
        const size_t firstChecked = static_cast<size_t>(b.preKeyBits) + 5 * 8; // mode's first bit
        const size_t endChecked = static_cast<size_t>(b.preKeyBits) + (air.size() - 1) * 8; // DEL's first
        const Pulled pulled(path.pull, firstChecked, endChecked, rng);
        bool errors = false;
        framer.reset();
        read.clear();
        for (size_t i = 0; i < bits.size(); ++i) {
            const double a = path.dopplerHz > 0 ? fading.amplitude(start + static_cast<long>(i)) : 1.0;
            const double sign = bits[i] == 2 ? 0.0 : bits[i] ? 1.0 : -1.0;
            const double sentSign = sentBits[i] == 2 ? 0.0 : sentBits[i] ? 1.0 : -1.0;
            const double soft = pulled.apply(i, a * sentSign + sigma * gauss(rng), rng);
            if (i >= firstChecked && i < endChecked && (soft > 0) != (sign > 0))
                errors = true;
            const acars::BitCarrier carrier{sign != 0 ? static_cast<float>(a) : std::sqrt(2 * beside), beside};
            framer.pushBit(static_cast<float>(soft), static_cast<std::int64_t>(i),
                           path.carrierShown ? carrier : acars::BitCarrier{});
        }
        ++t.sent;
        t.withErrors += errors ? 1 : 0;
        for (const acars::RawBlock& raw : read) {
            const acars::CheckedBlock c = acars::checkBlock(raw);
            if (!c.good)
                continue;
            if (c.chars != sent) {
                ++(c.corrected > 0 ? t.wrong : t.undetected);
                if (t.wrongBlocks.size() < 5)
                    t.wrongBlocks.push_back(std::string(c.corrected > 0 ? "repaired: " : "unrepaired: ") +
                                            printable(c.chars) + "  sent  " + printable(sent));
            } else if (c.corrected > 0) {
                ++t.repaired;
            } else {
                ++t.clean;
            }
        }
    }
    return t;
}

} // namespace linktrials
