#pragma once
// Demodulator settings as the program hands them over, and what each one means
// here. The demodulator stays scale-invariant after the AGC, so these shape how the
// channel level is followed rather than whether a burst decodes.
//
//  agcOn      1: the envelope is divided by the tracked carrier level (AGC);
//             0: a fixed gain of `gain` dB is applied and nothing is tracked.
//  agcHang    1: when the carrier drops, the tracked level is held for `decay` ms
//             before it starts to fall (so the noise after a burst is not raised);
//             0: it starts to fall at once.
//  ifWidthHz  half-width of the IF filter around the burst's carrier: it passes
//             the carrier +/- ifWidthHz (the MSK audio reaches about 3.6 kHz either
//             side). The carrier itself is searched for within +/- 12.5 kHz of the
//             channel frequency whatever this setting (no further than halfway to
//             another channel), so a receiver's frequency error (up to about 95 ppm
//             at 131 MHz) needs no wider setting; a wider one only lets in more
//             noise. Clamped to 2,500 .. 8,000 Hz.
//  threshold  dBFS: the AGC never follows the level below this, so it gives at most
//             the gain needed for a carrier at the threshold (-360: no limit).
//  gain       dB: the fixed gain with the AGC off; with it on, applied after it.
//  slope      dB per millisecond: how fast the tracked level may rise (attack).
//             Values <= 0 mean an immediate attack.
//  decay      ms: time constant with which the tracked level falls (release),
//             and the hang time when agcHang is 1. Values <= 0 mean 1 ms.
struct DemodSettings {
    bool agcOn = true;
    bool agcHang = false;
    double ifWidthHz = 3500;
    double threshold = -360;
    double gain = 10;
    double slope = 10;
    double decay = 250;
};
