// The two filters of ITU-R BS.1770 loudness and true-peak measurement, built
// for speed: the K-weighting (a high shelf and a high-pass, two biquads) of
// one or two channels at once, and the true-peak meter (the signal
// oversampled 4 times below 96 kHz, 2 times below 192 kHz, not at all above,
// and the largest magnitude taken). The true-peak meter has an SSE2 and an AVX
// version; the widest that the processor has runs, and both give the same numbers.
//
// The true-peak meter's interpolator is the one that libebur128, the reference
// meter, uses (a 49-tap sinc in a Hann window, the samples rounded to 32-bit
// floats, each output summed in 64 bits tap by tap and rounded to a float):
// built the same way it reads the same peak to the last bit. The tests hold
// both filters to libebur128.
#pragma once

#include <cstdint>
#include <vector>

namespace kvrender::bs1770 {

enum class InstructionSet
{
	sse2,
	avx
};

/** AVX where the processor has it, else SSE2. */
InstructionSet widestInstructionSet ();

/** y = b0 x + b1 x[-1] + b2 x[-2] - a1 y[-1] - a2 y[-2] */
struct Biquad
{
	double b0, b1, b2, a1, a2;
};

/** The standard's two stages at 'sampleRate': its 48 kHz coefficients are those of these
    analog filters through the bilinear transform, so every rate gets the same curve. */
Biquad highShelf (double sampleRate);
Biquad highPass (double sampleRate);

/** The K-weighting of one or two interleaved channels, and the sum of the squares of what
    comes out, channel by channel. Its recursion goes sample by sample: the two channels run
    side by side in SSE2's two lanes, which AVX's wider registers would not speed up. */
class KWeighting
{
public:
	KWeighting (int channels, double sampleRate);

	/** Filters 'frames' frames and adds their squares to sums[0] (and sums[1]). */
	void addSquares (const double* interleaved, std::int64_t frames, double* sums);

	/** The filters' memory, two values per stage and channel: {shelf s1, s2, high-pass s1, s2}
	    of the left, then of the right channel. */
	struct State
	{
		double s[4][2] {};
	};

private:
	Biquad shelf, pass;
	int numChannels;
	State state;
};

/** The true peak of one or two interleaved channels: the largest magnitude of the samples and
    of the values between them, over everything added. */
class TruePeakMeter
{
public:
	TruePeakMeter (int channels, double sampleRate, InstructionSet set = widestInstructionSet ());

	void add (const double* interleaved, std::int64_t frames);
	/** Linear, the larger channel's (0 before anything is added). */
	double peak () const;
	/** 4, 2 or 1 (no oversampling: the sample peak). */
	int factor () const { return oversampling; }

	/** Polyphase branches (up to three) that reach the same samples: branch b's output is the
	    sum over taps t of coefficients[t * branches + b] * sample[now - delays[t]]. */
	struct Group
	{
		std::vector<int> delays;
		std::vector<double> coefficients;
		int branches {0};
	};

private:
	int numChannels;
	int oversampling;
	InstructionSet instructions;
	std::vector<Group> groups;
	int history {0};                     // frames of the past that the branches reach back to
	std::vector<std::vector<double>> lines; // per channel: the history, then the frames added
	double reach {1.0};                  // how far above its samples a branch's output may go
	std::vector<double> recentPeaks;     // per channel: the largest sample in the history
	double samplePeak {0.0};
	double interpolatedPeak {0.0};
};

} // namespace kvrender::bs1770
