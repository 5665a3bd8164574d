// The gap predictor: a gap in a signal its short model can follow is filled close
// to the truth, from both sides or from one; what it cannot fill it leaves alone.
#include "GapPredictor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <utility>
#include <vector>

namespace {

using cd = std::complex<double>;

// A sum of complex tones (frequency as a share of the rate, amplitude, phase).
struct Tone {
    double cycles, amplitude, phase;
};
std::vector<cd> tones(const std::vector<Tone>& parts, size_t n)
{
    std::vector<cd> x(n);
    for (size_t t = 0; t < n; ++t)
        for (const Tone& p : parts)
            x[t] += std::polar(p.amplitude, 2 * M_PI * p.cycles * static_cast<double>(t) + p.phase);
    return x;
}

double power(const std::vector<cd>& x, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += std::norm(x[i]);
    return sum / static_cast<double>(to - from);
}

// The error power over the gap against the signal's mean power, after filling
// x[left .. left + gap) of left + gap + right samples (the gap first spoiled).
double fillError(std::vector<cd> truth, size_t left, size_t gap, size_t right, bool* filled)
{
    std::vector<cd> x(truth.begin(), truth.begin() + static_cast<std::ptrdiff_t>(left + gap + right));
    std::fill(x.begin() + static_cast<std::ptrdiff_t>(left), x.begin() + static_cast<std::ptrdiff_t>(left + gap), cd(5, -5));
    *filled = acars::fillGap(x.data(), left, gap, right);
    double error = 0;
    for (size_t i = left; i < left + gap; ++i)
        error += std::norm(x[i] - truth[i]);
    return error / static_cast<double>(gap) / power(truth, 0, x.size());
}

// Tones: the model fits them, so the gap comes back close to exact, wherever the
// known samples lie: on both sides, only after it (a gap at a block's start), only
// before it (at its end), and with fewer samples than the gap is long.
TEST(GapPredictor, TonesComeBackCloseToExactFromEitherSideOrBoth)
{
    const std::vector<Tone> one{{0.07, 1.0, 0.3}};
    const std::vector<Tone> three{{0.05, 1.0, 0.0}, {-0.21, 0.5, 1.0}, {0.33, 0.25, 2.0}};
    struct Case {
        const char* what;
        const std::vector<Tone>* signal;
        size_t left, gap, right;
    } cases[] = {
        {"one tone, one sample", &one, 64, 1, 64},
        {"one tone, longest gap", &one, 64, acars::kMostPredictedGap, 64},
        {"three tones, one sample", &three, 64, 1, 64},
        {"three tones, five samples", &three, 64, 5, 64},
        {"three tones, longest gap", &three, 64, acars::kMostPredictedGap, 64},
        {"three tones, short sides", &three, 12, 8, 12},
        {"three tones, at a block's start", &three, 0, 8, 64},
        {"three tones, after two samples", &three, 2, 8, 64},
        {"three tones, at a block's end", &three, 64, 8, 0},
        {"one tone, gap longer than what lies before it", &one, 3, 10, 0},
        {"one tone, gap longer than what lies after it", &one, 0, 10, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool filled = false;
        const double error = fillError(tones(*c.signal, c.left + c.gap + c.right), c.left, c.gap, c.right, &filled);
        EXPECT_TRUE(filled);
        EXPECT_LT(error, 1e-4);
    }
}

// A narrow-band random signal (a resonant second-order autoregressive process, as
// an AM carrier's audio): its next samples are known only in part, so the gap is
// filled near the truth on average, far nearer than a hole (error 1) or the mean
// of its two neighbours would be.
TEST(GapPredictor, ARandomResonantSignalIsFilledNearTheTruth)
{
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 1);
    const cd pole = std::polar(0.97, 2 * M_PI * 0.06);
    // The gap's length, and the error power below which it is filled (against the
    // signal's: measured 0.004, 0.02 and 0.15; the mean of the neighbours, 0.01,
    // 0.27 and 1.8).
    const std::pair<size_t, double> cases[] = {{1, 0.01}, {4, 0.05}, {acars::kMostPredictedGap, 0.3}};
    for (const auto& [gap, most] : cases) {
        SCOPED_TRACE(gap);
        double error = 0, neighbours = 0;
        constexpr int kTrials = 200;
        for (int k = 0; k < kTrials; ++k) {
            std::vector<cd> x(400 + 64 + gap + 64);
            cd y1 = 0, y2 = 0;
            for (cd& v : x) {
                v = (2 * pole.real()) * y1 - std::norm(pole) * y2 + cd(noise(random), noise(random));
                y2 = y1;
                y1 = v;
            }
            const std::vector<cd> truth(x.end() - static_cast<std::ptrdiff_t>(64 + gap + 64), x.end());
            bool filled = false;
            error += fillError(truth, 64, gap, 64, &filled);
            EXPECT_TRUE(filled);
            const cd mean = (truth[63] + truth[64 + gap]) / 2.0;
            double e = 0;
            for (size_t i = 64; i < 64 + gap; ++i)
                e += std::norm(mean - truth[i]);
            neighbours += e / static_cast<double>(gap) / power(truth, 0, truth.size());
        }
        error /= kTrials;
        neighbours /= kTrials;
        EXPECT_LT(error, most);
        EXPECT_LT(error, 0.6 * neighbours);
    }
}

// What cannot be filled is left as it was: no gap, a gap longer than the longest,
// too few samples to fit a model to, or silence on both sides (the caller then
// puts the receiver's offset there).
TEST(GapPredictor, WhatCannotBeFilledIsLeftAsItWas)
{
    const std::vector<cd> signal = tones({{0.05, 1.0, 0.0}, {-0.2, 0.5, 1.0}}, 200);
    struct Case {
        const char* what;
        bool silent;
        size_t left, gap, right;
    } cases[] = {
        {"no gap", false, 64, 0, 64},
        {"a gap longer than the longest", false, 64, acars::kMostPredictedGap + 1, 64},
        {"one sample beside it", false, 1, 4, 0},
        {"one sample either side", false, 1, 4, 1},
        {"nothing beside it", false, 0, 4, 0},
        {"silence either side", true, 64, 4, 64},
        {"silence after it", true, 0, 4, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<cd> x(signal.begin(), signal.begin() + static_cast<std::ptrdiff_t>(c.left + c.gap + c.right));
        if (c.silent)
            std::fill(x.begin(), x.end(), cd(0));
        std::fill(x.begin() + static_cast<std::ptrdiff_t>(c.left), x.begin() + static_cast<std::ptrdiff_t>(c.left + c.gap), cd(5, -5));
        const std::vector<cd> before = x;
        EXPECT_FALSE(acars::fillGap(x.data(), c.left, c.gap, c.right));
        EXPECT_EQ(x, before);
    }
}

} // namespace
