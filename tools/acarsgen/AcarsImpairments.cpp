// The impairments' command-line options, shared by the generator and the benchmarks.
#include "AcarsGenerator.h"

#include <cmath>
#include <vector>

namespace acarsgen {

const char* const kImpairmentHelp = R"(  --fading KIND,HZ[,K_DB]
                      each burst fades: KIND rayleigh or rician, HZ the
                      Doppler spread (e.g. 5), K_DB the Rician steady path
                      over the scattered ones (default 6); --cn0 is the mean
  --second-path US,DB[,DEG]
                      each burst arrives again US microseconds later, DB
                      relative to the first (e.g. -6), turned by DEG degrees
  --drift HZ_PER_S    each burst's carrier moves evenly by HZ_PER_S from its
                      start frequency
  --rate-error PPM    the recorder's true sample rate lies PPM millionths off
                      the one written in the header (--rate)
  --clicks DB,SAMPLES[,MIN_MS,MAX_MS]
                      impulsive noise: clicks DB above the noise power,
                      SAMPLES long, one every MIN_MS to MAX_MS (default 2,8)
)";

namespace {

bool numbers(const std::string& text, std::vector<double>* out)
{
    out->clear();
    const char* p = text.c_str();
    for (;;) {
        double v = 0;
        const char* end = nullptr;
        if (!readNumber(p, &v, &end) || !std::isfinite(v))
            return false;
        out->push_back(v);
        if (*end == '\0')
            return true;
        if (*end != ',')
            return false;
        p = end + 1;
    }
}

} // namespace

int readImpairmentOption(const std::string& name, const std::string& value, PathEffects* path,
                         RecordingSpec* recording, std::string* error)
{
    std::vector<double> l;
    auto bad = [&](const char* what) {
        *error = std::string("bad ") + what + " '" + value + "'";
        return -1;
    };
    if (name == "--fading") {
        const std::size_t comma = value.find(',');
        const std::string kind = value.substr(0, comma);
        if ((kind != "rayleigh" && kind != "rician") || comma == std::string::npos ||
            !numbers(value.substr(comma + 1), &l) || l.size() > (kind == "rician" ? 2u : 1u) || l[0] < 0)
            return bad("fading");
        path->fading = kind == "rician" ? Fading::Rician : Fading::Rayleigh;
        path->dopplerHz = l[0];
        if (l.size() == 2)
            path->ricianKDb = l[1];
        return 1;
    }
    if (name == "--second-path") {
        if (!numbers(value, &l) || l.size() < 2 || l.size() > 3 || l[0] < 0)
            return bad("second path");
        path->secondPath = true;
        path->secondPathDelayUs = l[0];
        path->secondPathDb = l[1];
        path->secondPathPhaseRad = l.size() == 3 ? l[2] * M_PI / 180 : 0.0;
        return 1;
    }
    if (name == "--drift") {
        if (!numbers(value, &l) || l.size() != 1)
            return bad("drift");
        path->driftHzPerSec = l[0];
        return 1;
    }
    if (name == "--rate-error") {
        if (!numbers(value, &l) || l.size() != 1)
            return bad("sample rate error");
        recording->rateErrorPpm = l[0];
        return 1;
    }
    if (name == "--clicks") {
        if (!numbers(value, &l) || (l.size() != 2 && l.size() != 4) || !(l[1] >= 1))
            return bad("clicks");
        recording->clicks.db = l[0];
        recording->clicks.samples = static_cast<int>(l[1]);
        if (l.size() == 4) {
            recording->clicks.minGapSec = l[2] / 1000;
            recording->clicks.maxGapSec = l[3] / 1000;
        }
        return 1;
    }
    return 0;
}

} // namespace acarsgen
