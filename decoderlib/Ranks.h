#pragma once
// Order statistics of a few hundred values at a time, as the DC offset's measures
// take them (thousands of times per second of a low-rate recording). They give
// exactly the values std::nth_element gives, found by a selection whose steps do
// not hang on comparisons a branch predictor cannot guess: several times quicker
// on such values.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace acars {

class Ranks {
public:
    // The value at place k (0-based) of v sorted ascending: the one std::nth_element
    // puts there. v is worked in: what it holds afterwards is of no use.
    double at(std::vector<double>& v, size_t k);
    // The mean of the middle half of v, places n/4 .. n - n/4 - 1 (a few values far
    // out do not move it): their sum, in the order std::nth_element leaves them,
    // over their count. v has at least 4 values and may be reordered.
    double middleMean(std::vector<double>& v);

private:
    // Notes the signs of v's zeros and, with `sums`, whether every sum of its values
    // is exact; false with a NaN among them, whose place std::nth_element's steps
    // alone decide.
    bool inspect(const std::vector<double>& v, bool sums);
    // The values at places k and l >= k of values[0, n) (worked in: reordered and
    // partly written over), or false where the bits cannot tell which value
    // std::nth_element would give (zeros of both signs there).
    bool pick(double* values, size_t n, size_t k, size_t l, double* atK, double* atL);

    std::vector<double> values_, second_, third_;
    bool bothZeros_ = false;
    // Every sum of any of the values is exact: the order they are summed in
    // changes nothing.
    bool exactSums_ = false;
};

} // namespace acars
