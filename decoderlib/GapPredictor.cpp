#include "GapPredictor.h"

#include <algorithm>
#include <cmath>

namespace acars {
namespace {

using cd = std::complex<double>;

// Solves m z = r for n unknowns (m row by row; both are overwritten); false when m is singular.
bool solve(cd* m, cd* r, size_t n, cd* z)
{
    for (size_t c = 0; c < n; ++c) {
        size_t pivot = c;
        for (size_t i = c + 1; i < n; ++i)
            if (std::norm(m[i * n + c]) > std::norm(m[pivot * n + c]))
                pivot = i;
        if (!(std::norm(m[pivot * n + c]) > 0))
            return false;
        if (pivot != c) {
            std::swap_ranges(m + c * n, m + (c + 1) * n, m + pivot * n);
            std::swap(r[c], r[pivot]);
        }
        for (size_t i = c + 1; i < n; ++i) {
            const cd f = m[i * n + c] / m[c * n + c];
            for (size_t j = c; j < n; ++j)
                m[i * n + j] -= f * m[c * n + j];
            r[i] -= f * r[c];
        }
    }
    for (size_t c = n; c-- > 0;) {
        cd s = r[c];
        for (size_t j = c + 1; j < n; ++j)
            s -= m[c * n + j] * z[j];
        z[c] = s / m[c * n + c];
    }
    return std::all_of(z, z + n, [](cd v) { return std::isfinite(v.real()) && std::isfinite(v.imag()); });
}

// x holds `left` known samples, `gap` unknown ones, then `right` known ones. Fits
// an autoregressive model to the known ones (prediction forwards and backwards,
// least squares) and sets the unknown ones to the values that make the model's
// prediction errors over the gap and the samples it reaches the least (with no
// samples on the right, its prediction from the left). False when there is too
// little to fit.
bool interpolate(cd* x, size_t left, size_t gap, size_t right)
{
    if (gap == 0 || gap > kMostPredictedGap)
        return false;
    size_t order = kPredictorOrder;
    auto equations = [&](size_t p) { return (left > p ? left - p : 0) + (right > p ? right - p : 0); };
    while (order > 0 && equations(order) < order)
        --order;
    if (order == 0)
        return false;
    const size_t p = order;
    cd r[kPredictorOrder * kPredictorOrder] = {}, v[kPredictorOrder] = {}, a[kPredictorOrder];
    // x[t] + sum a[i] x[t-1-i] = 0 forwards and conj(x[t]) + sum a[i] conj(x[t+1+i]) = 0
    // backwards, over each side on its own. The normal matrix of their least squares
    // is that of a window shifted by one sample from row to row: its first row comes
    // from the samples, and each further entry from the one up and left of it and
    // the products that differ at the ends of the sums.
    const cd* sides[2] = {x, x + left + gap};
    const size_t lengths[2] = {left, right};
    for (int k = 0; k < 2; ++k) {
        const cd* s = sides[k];
        const size_t len = lengths[k];
        if (len <= p)
            continue;
        for (size_t u = p - 1; u + 1 < len; ++u) { // forwards: x[u + 1] from x[u], x[u - 1], ...
            for (size_t i = 0; i < p; ++i)
                v[i] -= std::conj(s[u - i]) * s[u + 1];
            for (size_t j = 0; j < p; ++j)
                r[j] += std::conj(s[u]) * s[u - j];
        }
        for (size_t w = 1; w + p <= len; ++w) { // backwards: x[w - 1] from x[w], x[w + 1], ...
            for (size_t i = 0; i < p; ++i)
                v[i] -= s[w + i] * std::conj(s[w - 1]);
            for (size_t j = 0; j < p; ++j)
                r[j] += s[w] * std::conj(s[w + j]);
        }
    }
    for (size_t i = 1; i < p; ++i)
        r[i * p] = std::conj(r[i]);
    for (size_t i = 0; i + 1 < p; ++i)
        for (size_t j = 0; j + 1 < p; ++j) {
            cd next = r[i * p + j];
            for (int k = 0; k < 2; ++k) {
                const cd* s = sides[k];
                const size_t len = lengths[k];
                if (len <= p)
                    continue;
                next += std::conj(s[p - 2 - i]) * s[p - 2 - j] - std::conj(s[len - 2 - i]) * s[len - 2 - j];
                next += s[len - p + 1 + i] * std::conj(s[len - p + 1 + j]) - s[1 + i] * std::conj(s[1 + j]);
            }
            r[(i + 1) * p + j + 1] = next;
        }
    double trace = 0;
    for (size_t i = 0; i < p; ++i)
        trace += r[i * p + i].real();
    if (!(trace > 0))
        return false;
    for (size_t i = 0; i < p; ++i) // as if white noise 60 dB down were there too: a few pure tones fit as well
        r[i * p + i] += 1e-6 * trace / static_cast<double>(p);
    if (!solve(r, v, p, a))
        return false;

    // The prediction errors at t = left .. left + gap + p - 1 (as far as the samples go)
    // are linear in the unknown samples: least squares.
    const size_t total = left + gap + right;
    constexpr size_t most = kMostPredictedGap;
    cd m[most * most] = {}, rhs[most] = {}, z[most], row[most];
    for (size_t t = std::max(left, p); t < std::min(total, left + gap + p); ++t) {
        std::fill(row, row + gap, cd(0));
        cd known = 0;
        for (size_t k = 0; k <= p; ++k) {
            const cd c = k == 0 ? cd(1) : a[k - 1];
            const size_t s = t - k;
            if (s >= left && s < left + gap)
                row[s - left] += c;
            else
                known += c * x[s];
        }
        for (size_t i = 0; i < gap; ++i) {
            rhs[i] -= std::conj(row[i]) * known;
            for (size_t j = 0; j < gap; ++j)
                m[i * gap + j] += std::conj(row[i]) * row[j];
        }
    }
    if (!solve(m, rhs, gap, z))
        return false;
    std::copy(z, z + gap, x + left);
    return true;
}

} // namespace

bool fillGap(cd* x, size_t left, size_t gap, size_t right)
{
    if (left >= std::min(right, kPredictorOrder))
        return interpolate(x, left, gap, right);
    const size_t total = left + gap + right;
    auto flip = [&] {
        std::reverse(x, x + total);
        std::transform(x, x + total, x, [](cd v) { return std::conj(v); });
    };
    flip();
    const bool filled = interpolate(x, right, gap, left);
    flip();
    return filled;
}

} // namespace acars
