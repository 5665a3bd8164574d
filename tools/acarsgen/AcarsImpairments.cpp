// The impairments' command-line options, shared by the generator and the benchmarks.
#include "AcarsGenerator.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace acarsgen {

// Help text for exactly the options that readImpairmentOption handles.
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
  --clip LEVEL        a receiver driven past its range: I and Q each cut at
                      +-LEVEL of full scale (0 < LEVEL <= 1, e.g. 0.5), as its
                      converter cuts them, in every sample format

How transmitters differ (each burst draws its own value evenly from a span):
  --pre-key BITS[,MOST]
                      pre-key bits (ones before '+'), from BITS to MOST
                      (default 128)
  --key-up MS[,MOST]  the carrier's rise from nothing, from MS to MOST
                      milliseconds (default 0.5); a slow transmitter hides the
                      start of its pre-key under it
  --audio-phase DEG|any
                      phase of the audio (sine) at the first pre-key bit,
                      DEG degrees or any phase (default 0)
  --clock-spread PPM[,MOST]
                      modem clock error (bit rate and tones) from -PPM to PPM
                      millionths, or from PPM to MOST
  --carrier-phase DEG every carrier starts at this phase, DEG degrees
                      (default: each at any phase)
  --transmitters real all of them as real transmitters differ: pre-key 16 to
                      160 bits, rise 0.5 to 20 ms, any audio phase, clock
                      within 200 ppm
)";

namespace {

// Reads a comma-separated list of finite numbers. Example: "5,-6" gives {5, -6}. An empty entry, a
// trailing comma ("5,") or any other separator returns false. After a successful read out is never
// empty, so callers may index [0] and back().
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

// Every branch validates before writing, so a -1 return leaves path, transmitters and recording
// unchanged. An unknown name returns 0 without touching error.
int readImpairmentOption(const std::string& name, const std::string& value, PathEffects* path,
                         TransmitterSpread* transmitters, RecordingSpec* recording, std::string* error)
{
    std::vector<double> l;
    auto bad = [&](const char* what) {
        *error = std::string("bad ") + what + " '" + value + "'";
        return -1;
    };
    if (name == "--fading") {
        // Without a comma, kind is the whole value and comma is npos, which is rejected. l[0] is
        // read only after numbers succeeded. Example: "rician,5,10" gives a Doppler of 5 Hz and K
        // of 10 dB, while rayleigh accepts only the Doppler value.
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
        // The phase is given in degrees and stored in radians. It defaults to 0 when omitted.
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
        // numbers has already ruled out infinity and NaN. The sample count is truncated: 2.7 gives
        // 2.
        if (!numbers(value, &l) || (l.size() != 2 && l.size() != 4) || !(l[1] >= 1))
            return bad("clicks");
        recording->clicks.db = l[0];
        recording->clicks.samples = static_cast<int>(l[1]);
        if (l.size() == 4) {
            // The gaps are given in milliseconds and stored in seconds.
            recording->clicks.minGapSec = l[2] / 1000;
            recording->clicks.maxGapSec = l[3] / 1000;
        }
        return 1;
    }
    if (name == "--clip") {
        if (!numbers(value, &l) || l.size() != 1 || !(l[0] > 0 && l[0] <= 1))
            return bad("clip level");
        recording->clipLevel = l[0];
        return 1;
    }
    if (name == "--pre-key") {
        // One value gives a fixed pre-key (least equals most). Two values give a span whose upper
        // end is not below the lower. Fractions are rejected, and 100000 bits is the limit.
        if (!numbers(value, &l) || l.size() > 2 || !(l[0] >= 0) || !(l.back() >= l[0]) || l.back() > 100000 ||
            std::any_of(l.begin(), l.end(), [](double v) { return v != std::floor(v); }))
            return bad("pre-key");
        transmitters->preKeyLeast = static_cast<int>(l[0]);
        transmitters->preKeyMost = static_cast<int>(l.back());
        return 1;
    }
    if (name == "--key-up") {
        // Milliseconds are converted to seconds. The limit of 1000 ms matches the 1 s ceiling
        // checkBurst puts on keyUpSec.
        if (!numbers(value, &l) || l.size() > 2 || !(l[0] > 0) || !(l.back() >= l[0]) || l.back() > 1000)
            return bad("key-up");
        transmitters->keyUpLeastSec = l[0] / 1000;
        transmitters->keyUpMostSec = l.back() / 1000;
        return 1;
    }
    if (name == "--audio-phase") {
        // "any" leaves audioPhaseRad as it was. A numeric value clears anyAudioPhase, so the later
        // option wins.
        if (value == "any") {
            transmitters->anyAudioPhase = true;
            return 1;
        }
        if (!numbers(value, &l) || l.size() != 1)
            return bad("audio phase");
        transmitters->anyAudioPhase = false;
        transmitters->audioPhaseRad = l[0] * M_PI / 180;
        return 1;
    }
    if (name == "--clock-spread") {
        // One value PPM means the symmetric span -PPM..PPM and must not be negative. Two values
        // give least..most directly. Example: "200" gives -200..200, and "-50,100" gives -50..100.
        // Magnitudes must stay below the 100,000 ppm that checkBurst allows.
        if (!numbers(value, &l) || l.size() > 2 || (l.size() == 1 && l[0] < 0) || l.back() < l[0] ||
            std::fabs(l[0]) >= 1e5 || std::fabs(l.back()) >= 1e5)
            return bad("clock spread");
        transmitters->clockSpread = true;
        transmitters->clockLeastPpm = l.size() == 1 ? -l[0] : l[0];
        transmitters->clockMostPpm = l.back();
        return 1;
    }
    if (name == "--carrier-phase") {
        if (!numbers(value, &l) || l.size() != 1)
            return bad("carrier phase");
        transmitters->oneCarrierPhase = true;
        transmitters->carrierPhaseRad = l[0] * M_PI / 180;
        return 1;
    }
    if (name == "--transmitters") {
        if (value != "real")
            return bad("transmitters");
        // The whole spread is replaced, so earlier --pre-key, --key-up, --audio-phase or
        // --clock-spread options are overwritten. An earlier --carrier-phase is carried over.
        TransmitterSpread real = realTransmitters(); // the carrier's phase as given
        real.oneCarrierPhase = transmitters->oneCarrierPhase;
        real.carrierPhaseRad = transmitters->carrierPhaseRad;
        *transmitters = real;
        return 1;
    }
    // The name is none of the impairment options. The caller handles it.
    return 0;
}

} // namespace acarsgen
