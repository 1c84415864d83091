// The limiter's signal path: input gain, a delay line, a sliding-window peak
// detector (optionally looking ahead of the delayed output), an envelope
// with instant attack and adjustable release, and a hard or soft gain curve.
// One detector and one gain serve both channels. All arithmetic is in
// 64-bit floating point; 32-bit samples are converted on entry and exit.
//
// A block is worked through in runs of up to kRunLength samples: first the
// stages without a sample-to-sample dependency (scaling, delay, detector input),
// which vectorise, then one serial loop for the peak window, the envelope, the
// gain curve, the output and the meters' followers, whose dependency chains
// then overlap. Every sample comes out exactly as the one-sample-
// at-a-time description of the algorithm gives it; the tests hold the two
// against each other bit for bit.
#pragma once

#include "levelmeters.h"
#include "smoothing.h"

#include <cstdint>
#include <memory>

namespace kv {

/** The stored settings that the engine derives its own from (normalized values). */
struct LimiterParameters
{
	double release {0.5};
	double peakCeiling {0.5};
	double gain {0.5};
	int32_t softKnee {0};
	bool lookAhead {false};
};

class LimiterEngine
{
public:
	static constexpr double kDelayTimeMs = 5.0;
	static constexpr double kWindowTimeMs = 25.0;
	// The gain and ceiling glide: 1 ms at 44.1 kHz, used as it is at every rate.
	static constexpr CoefPair kGlidePair {0.048662720244058155, 0.9513372797559418};
	static constexpr double kFloor = 1e-18; // keeps silence away from log10 (0)
	static constexpr double kLnReleaseRatio = 4.605170185988092; // ln (5000 ms / 50 ms)
	static constexpr int32_t kRunLength = 256;
	// Envelopes at or below kKneeBottom lie more than 3 dB under the ceiling (20 log10
	// gives -3.00006 dB), above kKneeTop more than 3 dB over it (+3.00003 dB). Only
	// between the two does the soft knee need the logarithm to tell its regions apart;
	// the margins are ten orders of magnitude wider than log10's rounding.
	static constexpr double kKneeBottom = 0.7079;
	static constexpr double kKneeTop = 1.4126;

	/** Whether activation could size the buffers at this rate (at least one slot each,
	    within sane memory). */
	static bool isSupportedSampleRate (double sampleRate);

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
	double getEnvelope () const { return envelope; }
	bool isLimiting () const { return limiting; }

private:
	template <typename Sample>
	void dispatch (Sample** inputs, Sample** outputs, int32_t numSamples, LevelMeters& meters) noexcept;
	template <typename Sample, bool kLookAhead, bool kSoftKnee>
	void run (Sample** inputs, Sample** outputs, int32_t numSamples, LevelMeters& meters) noexcept;
	template <typename Sample, bool kLookAhead, bool kSoftKnee, bool kGliding>
	void runStages (const Sample* inL, const Sample* inR, Sample* outL, Sample* outR, int32_t n,
	                LevelMeters& meters) noexcept;
	/** Advances the glide over n samples into the run's gain, ceiling and inverse arrays. */
	void glide (int32_t n) noexcept;
	/** Makes room for n samples after the write position of the delay lines. */
	void makeRoom (int32_t n) noexcept;
	/** The serial part of a run: peak window, envelope, gain curve, output and meters. */
	template <typename Sample, bool kSoftKnee, typename Glide>
	void limitRun (const Glide& glide, Sample* outL, Sample* outR, int32_t n, LevelMeters& meters) noexcept;
	/** Writes the run's detector inputs [from, to) into the peak window. */
	void storeDetector (int32_t from, int32_t to) noexcept;
	/** The largest value held by the peak window. */
	double scanWindow () const noexcept;

	// Settings
	double gainTarget {0.0};
	double ceilingTarget {0.0};
	CoefPair releasePair {};
	CoefPair attackPair {1.0, 0.0};
	int32_t kneeMode {0};
	bool lookAhead {false};
	// What the gain and ceiling targets and the release pair were derived from last.
	double lastDerivedFrom[4] {};
	bool derivedValid {false};

	// Sizes and buffers. The delay lines are linear: the delay's worth of history lies
	// just before the write position, and a run's samples are written after it, so that
	// a run reads its delayed samples and writes its new ones in one piece. When the end
	// comes near, the history moves back to the start.
	static constexpr int32_t kLineSpan = 4 * kRunLength;
	int32_t delayLength {0};
	int32_t delay {0};
	int32_t windowLength {0};
	int32_t lineCapacity {0};
	std::unique_ptr<double[]> left;
	std::unique_ptr<double[]> right;
	std::unique_ptr<double[]> window;
	int32_t writeIndex {0};
	int32_t windowIndex {0};

	// Running state
	double currentGain {0.0};
	double currentCeiling {0.0};
	double inverseCeiling {0.0};
	bool glideSettled {false}; // gain and ceiling sit at their glide's fixed points
	double windowMax {0.0};
	int32_t countdown {0};
	double envelope {0.0};
	CoefPair currentPair {};
	bool limiting {false};

	// Per-run working arrays: the detector input, the input meter's level, the glide,
	// the outputs before their conversion to 32 bits.
	struct Run
	{
		double detector[kRunLength];
		double inputLevel[kRunLength];
		double gain[kRunLength];
		double ceiling[kRunLength];
		double inverseCeiling[kRunLength];
		double outputL[kRunLength]; // 64-bit outputs before a 32-bit host format
		double outputR[kRunLength];
	};
	Run work;
};

} // namespace kv
