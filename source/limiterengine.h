// The limiter's signal path: input gain, a delay line, a sliding-window peak
// detector (optionally looking ahead of the delayed output), an envelope
// with instant attack and adjustable release, and a hard or soft gain curve.
// One detector and one gain serve both channels. All arithmetic is in
// 64-bit floating point; 32-bit samples are converted on entry and exit.
//
// A block is worked through in runs of up to kRunLength samples: first the
// stages without a sample-to-sample dependency (scaling, delay, detector input),
// which vectorise, then one serial loop for the peak window, the envelope and the
// gain curve, with the output stage (the output, converted to 32 bits as it is
// stored, and the meters' followers) a few samples behind, so that the envelope's
// and the followers' dependency chains overlap. The per-sample code is built for
// SSE2 and for AVX; the widest that the processor has runs. Every sample comes
// out exactly as the one-sample-at-a-time description of the algorithm gives it;
// the tests hold the two against each other bit for bit.
//
// The True Peak mode (LimiterParameters::truePeak) holds the output's true peak, the
// signal between the samples as ITU-R BS.1770 reconstructs it, under the ceiling: the
// detector reads the larger of each sample and the three values that the standard's 4x
// interpolator makes after it (truepeak.h), and the gain factor reaches the output through
// a moving average, so that it falls in ramps and never in a step (whose reconstruction
// would ring past the ceiling). The latency stays the same. It runs as builds of its own,
// chosen per block; with it off, nothing of it runs.
#pragma once

#include "levelmeters.h"
#include "smoothing.h"

#include <cstdint>
#include <memory>

// x86-64 compilers that can build single functions for AVX: the engine has an AVX
// version of its per-sample code besides the SSE2 one, chosen at run time.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KV_ENGINE_AVX 1
#define KV_AVX_FUNCTION __attribute__ ((target ("avx"), flatten))
#else
#define KV_ENGINE_AVX 0
#endif

namespace kv {

/** The envelope and the pair it moves with: the attack pair while the detected level
    rises past it, the release pair while the level stays at or under it, otherwise the
    pair last chosen. Its multiply-add is the engine's serial chain; the benchmark runs
    step () alone to measure that floor. The static forms work on the parts, which the
    engine keeps in registers. */
struct Envelope
{
	double value {0.0};
	bool releasing {false}; // the current pair is the release pair
	CoefPair held {};       // otherwise the current pair (attack, or what was left before)

	/** One sample with the detected level q and the window maximum m before it. */
	void step (double q, double m, const CoefPair& attack, const CoefPair& release) noexcept
	{
		step (value, releasing, held, q, m, attack, release);
	}

	// Each branch does its own multiply-add, so that no comparison sits in front of it.
	static void step (double& e, bool& releasing, CoefPair& held, double q, double m, const CoefPair& attack,
	                  const CoefPair& release) noexcept
	{
		if (q <= m && q <= e)
		{
			releasing = true;
			e = release.c0 * q + release.c1 * e;
		}
		else if (q > m && q > e)
			rise (e, releasing, held, q, attack);
		else
			keep (e, releasing, held, q, release);
	}
	/** q > m: a new maximum, so only the attack can be chosen. */
	static void stepRising (double& e, bool& releasing, CoefPair& held, double q, const CoefPair& attack,
	                        const CoefPair& release) noexcept
	{
		if (q > e)
			rise (e, releasing, held, q, attack);
		else
			keep (e, releasing, held, q, release);
	}
	/** q == m: the window holds its maximum, so only the release can be chosen; drive is
	    release.c0 * q, the same for every sample while q is held. */
	static void stepHeld (double& e, bool& releasing, const CoefPair& held, double q, double drive,
	                      const CoefPair& release) noexcept
	{
		if (releasing || q <= e)
		{
			releasing = true;
			e = drive + release.c1 * e;
		}
		else
			e = held.c0 * q + held.c1 * e;
	}
	/** The current pair as a value of its own: a new release pair takes effect the next
	    time the release pair is chosen, not before. */
	void keepPairOf (const CoefPair& release) noexcept
	{
		if (releasing)
			held = release;
		releasing = false;
	}

private:
	static void rise (double& e, bool& releasing, CoefPair& held, double q, const CoefPair& attack) noexcept
	{
		releasing = false;
		held = attack;
		e = attack.c0 * q + attack.c1 * e;
	}
	static void keep (double& e, bool releasing, const CoefPair& held, double q, const CoefPair& release) noexcept
	{
		if (releasing)
			e = release.c0 * q + release.c1 * e;
		else
			e = held.c0 * q + held.c1 * e;
	}
};

/** The stored settings that the engine derives its own from (normalized values). */
struct LimiterParameters
{
	double release {0.5};
	double peakCeiling {0.5};
	double gain {0.5};
	int32_t softKnee {0};
	bool lookAhead {false};
	// Beyond the six stored settings: hold the true peak (between samples) under the
	// ceiling instead of the samples. Off gives every sample exactly as without it.
	bool truePeak {false};
};

class LimiterEngine
{
public:
	// Highest rate accepted: far above any audio interface, and the buffers stay small.
	static constexpr double kMaxSampleRate = 10000000.0;
	static constexpr double kDelayTimeMs = 5.0;
	static constexpr double kWindowTimeMs = 25.0;
	// The gain and ceiling glide: 1 ms at 44.1 kHz, used as it is at every rate.
	static constexpr CoefPair kGlidePair {0.048662720244058155, 0.9513372797559418};
	static constexpr double kFloor = 1e-18; // keeps silence away from log10 (0)
	static constexpr double kLnReleaseRatio = 4.605170185988092; // ln (5000 ms / 50 ms)
	static constexpr int32_t kRunLength = 256;
	// The true-peak mode's gain ramp without look-ahead (with it, the ramp takes the whole
	// delay that the interpolator leaves).
	static constexpr double kTruePeakShortRampMs = 1.0;
	// Envelopes at or below kKneeBottom lie more than 3 dB under the ceiling (20 log10
	// gives -3.00006 dB), above kKneeTop more than 3 dB over it (+3.00003 dB). Only
	// between the two does the soft knee need the logarithm to tell its regions apart;
	// the margins are ten orders of magnitude wider than log10's rounding.
	static constexpr double kKneeBottom = 0.7079;
	static constexpr double kKneeTop = 1.4126;

	/** Whether activation could size the buffers at this rate (at least one slot each,
	    within sane memory). */
	static bool isSupportedSampleRate (double sampleRate);

	/** The instruction sets that the engine has code for: x86-64's own SSE2, and AVX, which
	    does more per instruction. Both give the same samples, bit for bit. */
	enum class InstructionSet
	{
		sse2,
		avx
	};
	/** The widest set that both this processor and the engine have. */
	static InstructionSet widestInstructionSet () noexcept;
	/** The set that engines use from their next initialize on: the widest, unless a
	    narrower one is asked for here (the tests and the benchmark run each). */
	static void setInstructionSet (InstructionSet set) noexcept;
	InstructionSet getInstructionSet () const { return instructionSet; }

	/** Fixed configuration, zeroed running state, no buffers. */
	void initialize ();
	/** Clears the running state and sizes the buffers for the rate; false, with no buffers,
	    when they cannot be created. The meters' activation step and applyParameters are the
	    caller's (they come between the buffers and the reset of the reported values). */
	bool activate (double sampleRate) noexcept;
	/** Releases the buffers. */
	void deactivate () noexcept;
	bool isActive () const { return static_cast<bool> (left); }

	/** Derives the settings from the stored values. A stored value that is not finite, or
	    that would make its setting non-finite, leaves that setting as it was. */
	void applyParameters (const LimiterParameters& stored, double sampleRate) noexcept;

	/** Delay of the output behind the input, in samples: the latency. */
	int32_t getDelay () const { return delay; }
	int32_t getDelayLength () const { return delayLength; }
	int32_t getWindowLength () const { return windowLength; }

	/** Whether the true-peak mode works at this rate: its interpolator and gain ramp need a
	    delay of at least kTruePeakMinimumDelay samples (rates from 6.5 kHz up). Below
	    that, truePeak on runs the sample-peak mode. */
	static bool supportsTruePeak (double sampleRate);
	static constexpr int32_t kTruePeakMinimumDelay = 32;
	/** Whether the blocks run the true-peak mode: set, and the activated rate supports it. */
	bool isTruePeakActive () const { return truePeak && delay >= kTruePeakMinimumDelay; }
	/** The true-peak mode's gain ramp (the moving average's length, in samples) and by how
	    many samples its detector follows the newest input, for the look-ahead setting. */
	int32_t getTruePeakRampLength (bool withLookAhead) const { return withLookAhead ? rampOn : rampOff; }
	int32_t getTruePeakDetectorLag (bool withLookAhead) const { return withLookAhead ? lagOn : lagOff; }

	/** Processes channels 0 and 1 and feeds the meters; input and output may be the same
	    buffers. Needs the buffers of an activation and numSamples >= 1. Allocates nothing. */
	void processBlock (float** inputs, float** outputs, int32_t numSamples, LevelMeters& meters) noexcept;
	void processBlock (double** inputs, double** outputs, int32_t numSamples, LevelMeters& meters) noexcept;

	// Settings and running state, readable for tests and tools.
	double getGainTarget () const { return gainTarget; }
	double getCeilingTarget () const { return ceilingTarget; }
	CoefPair getReleasePair () const { return releasePair; }
	double getCurrentGain () const { return currentGain; }
	double getCurrentCeiling () const { return currentCeiling; }
	double getEnvelope () const { return envelope.value; }
	bool isLimiting () const { return limiting; }

private:
	template <typename Sample>
	void dispatch (Sample** inputs, Sample** outputs, int32_t numSamples, LevelMeters& meters) noexcept;
	template <typename Sample, bool kAvx>
	void dispatchModes (Sample** inputs, Sample** outputs, int32_t numSamples, LevelMeters& meters) noexcept;
	template <typename Sample, bool kLookAhead, bool kSoftKnee, bool kAvx, bool kTruePeak>
	void run (Sample** inputs, Sample** outputs, int32_t numSamples, LevelMeters& meters) noexcept;
#if KV_ENGINE_AVX
	/** run () built for AVX, with everything that it calls inlined. */
	template <typename Sample, bool kLookAhead, bool kSoftKnee, bool kTruePeak>
	KV_AVX_FUNCTION void runAvx (Sample** inputs, Sample** outputs, int32_t numSamples, LevelMeters& meters) noexcept;
#endif
	template <typename Sample, bool kLookAhead, bool kSoftKnee, bool kGliding, bool kAvx, bool kTruePeak>
	void runStages (const Sample* inL, const Sample* inR, Sample* outL, Sample* outR, int32_t n,
	                LevelMeters& meters) noexcept;
	/** Advances the glide over n samples into the run's gain, ceiling and inverse arrays. */
	void glide (int32_t n) noexcept;
	/** Makes room for n samples after the write positions of the delay lines and the
	    peak window. */
	void makeRoom (int32_t n) noexcept;
	/** The serial part of a run: peak window, envelope, gain curve, output and meters. */
	template <typename Sample, bool kSoftKnee, bool kAvx, bool kTruePeak, typename Glide>
	void limitRun (const Glide& glide, Sample* outL, Sample* outR, int32_t n, LevelMeters& meters) noexcept;
	/** Sets the true-peak mode's gain ramp up for the look-ahead setting, where it is not
	    set up for it yet: a ramp that starts from the gain that the output has now. */
	void prepareTruePeak () noexcept;
	/** The largest of the window length's detector inputs that end before last. */
	double scanWindow (const double* last) const noexcept;

	InstructionSet instructionSet {InstructionSet::sse2};

	// Settings
	double gainTarget {0.0};
	double ceilingTarget {0.0};
	CoefPair releasePair {};
	CoefPair attackPair {1.0, 0.0};
	int32_t kneeMode {0};
	bool lookAhead {false};
	bool truePeak {false};
	// What the gain and ceiling targets and the release pair were derived from last.
	double lastDerivedFrom[4] {};
	bool derivedValid {false};

	// Sizes and buffers. The delay lines and the peak window are linear: their history
	// (the delay's worth of samples, the window's detector inputs) lies just before the
	// write position, and a run's samples are written after it, so that a run writes and
	// reads them in one piece, and the detector inputs go straight where the window's
	// scan reads them. When the end comes near, the history moves back to the start.
	static constexpr int32_t kLineSpan = 4 * kRunLength;
	int32_t delayLength {0};
	int32_t delay {0};
	int32_t windowLength {0};
	int32_t lineCapacity {0};
	int32_t windowCapacity {0};
	std::unique_ptr<double[]> left;
	std::unique_ptr<double[]> right;
	std::unique_ptr<double[]> window;
	int32_t writeIndex {0};
	int32_t windowEnd {0}; // one past the newest detector input

	// The true-peak mode. Its detector reads the true peak of the scaled sample that
	// entered 'lag' samples ago (the interpolator needs the samples after it); the gain
	// factor goes through a moving average of 'ramp' samples on its way to the output, so
	// that the gain never steps where the interpolated output could ring. With the delay D,
	// ramp = D - lag - h (h: the samples before a peak that its interpolated values read, 5,
	// or 11 where the 2x interpolator runs too) ends every ramp before the first output
	// sample that the peak's values depend on, and the window (longer than D + lag) holds
	// the peak until after the last. With look-ahead the lag is the interpolator's own (6
	// samples, 12 with the 2x one) and the ramp as long as that leaves; without it the ramp
	// is short (kTruePeakShortRampMs) and the lag long.
	int32_t rampOn {0}, lagOn {0}, rampOff {0}, lagOff {0};
	bool truePeakHalfway {false};
	std::unique_ptr<double[]> ramp; // the last 'rampLength' gain factors
	int32_t rampLength {0};         // 0: not set up (the last blocks ran the sample-peak mode)
	int32_t rampIndex {0};
	double rampSum {0.0};
	double rampScale {0.0};

	// Running state
	double currentGain {0.0};
	double currentCeiling {0.0};
	double inverseCeiling {0.0};
	bool glideSettled {false}; // gain and ceiling sit at their glide's fixed points
	double windowMax {0.0};
	int32_t countdown {0};
	Envelope envelope;
	bool limiting {false};

	// Samples by which the output stage of the serial loop follows its envelope.
	static constexpr int32_t kLag = 6;

	// Per-run working arrays: the input meter's level, the gain factor of each sample on
	// its way from the envelope to the output stage, and the glide.
	struct Run
	{
		double inputLevel[kRunLength];
		double gainFactor[kRunLength];
		double gain[kRunLength];
		double ceiling[kRunLength];
		double inverseCeiling[kRunLength];
	};
	Run work;
};

} // namespace kv
