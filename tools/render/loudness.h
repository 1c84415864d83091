// Loudness and true peak as EBU R 128 / ITU-R BS.1770 define them: integrated
// loudness, loudness range, the largest short-term and momentary loudness,
// the true peak, and the short-term loudness every 100 ms for the plot. The
// filters are our own (bs1770.h); everything else is worked out from the
// K-weighted energy of every 100 ms, kept as it is measured, with the gating
// and the windows that libebur128 (the reference the tests hold this to) uses.
#pragma once

#include "bs1770.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace kvrender {

struct LoudnessFigures
{
	double integrated {-INFINITY};   // LUFS; -inf: nothing above the gate
	double range {0.0};              // LU
	double maxShortTerm {-INFINITY}; // LUFS, largest of the 3 s windows (every 100 ms)
	double maxMomentary {-INFINITY}; // LUFS, largest of the 400 ms windows (every 100 ms)
	double truePeak {0.0};           // linear, the larger channel's (4x oversampled below 96 kHz)
};

/** Linear level to dB; -inf for 0 (dBTP for a true peak). */
double levelDb (double level);

/** The figures of the same signal 'gainDb' louder: loudness is a mean square, and it and the
    true peak scale with the signal. */
LoudnessFigures withGain (const LoudnessFigures& figures, double gainDb);

class LoudnessMeter
{
public:
	/** Mono and stereo; a mono file counts as one channel (not as dual mono). Room for the
	    figures of 'expectedFrames' frames is made here, so that add () allocates nothing. */
	LoudnessMeter (int channels, double sampleRate, std::int64_t expectedFrames = 0);

	/** Interleaved frames. */
	void add (const double* interleaved, std::int64_t frames);
	LoudnessFigures figures () const;
	/** Short-term loudness (LUFS, -inf in silence) at the end of every whole 100 ms. */
	std::vector<float> shortTerm () const;
	/** Seconds between two values of shortTerm (). */
	double step () const;

private:
	bs1770::KWeighting weighting;
	bs1770::TruePeakMeter peakMeter;
	int numChannels;
	double rate;
	std::int64_t stepFrames;
	std::int64_t inStep {0};
	double squares[2] {};
	// The mean square (channels summed, K-weighted) of every whole step of 100 ms so far.
	std::vector<double> steps;
};

} // namespace kvrender
