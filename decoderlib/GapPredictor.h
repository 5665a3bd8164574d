#pragma once
// Fills a short gap in a complex signal with what the samples on either side of it
// predict: a short autoregressive model is fitted to them (prediction forwards and
// backwards, least squares), which follows a carrier and its audio wherever they
// lie in the band, and the missing samples are those that make the model's
// prediction errors over the gap and the samples it reaches the least. The blanker
// fills the clicks it takes out below 200 kS/s with it, where a hole in an AM
// carrier lasting a good part of a bit would be a pulse of its own.
#include <complex>
#include <cstddef>

namespace acars {

// The model's order (at most: fewer where the samples given cannot fit so many).
constexpr size_t kPredictorOrder = 8;
// The longest gap filled.
constexpr size_t kMostPredictedGap = 12;

// x holds `left` known samples, `gap` unknown ones, then `right` known ones; sets
// the unknown ones. Where too few samples lie on the left to predict from, the
// same is done backwards in time (reversed and conjugated: a signal follows the
// same model); with no samples on one side, the gap is the prediction from the
// other. False, x as it was, when there is too little to fit, the gap is empty or
// longer than kMostPredictedGap, or the known samples are silent.
bool fillGap(std::complex<double>* x, size_t left, size_t gap, size_t right);

} // namespace acars
