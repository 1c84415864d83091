/*
 * Builds a six-second stereo test signal in memory and serves it through the AudioSource
 * interface. The constructor sums a bass line, kicks, snares and hats into one interleaved buffer,
 * then scales the whole buffer so that its largest sample magnitude equals kPeak. A single Noise
 * instance feeds the snares and hats in a fixed call order, so every construction yields identical
 * samples. read () hands out consecutive frames from a position that only moves forward.
 */
#include "demo.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kvrender {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kBeat = 0.5; // 120 beats per minute
constexpr double kPeak = 0.9440608762859234; // -0.5 dBFS

/** A small deterministic noise source (xorshift), so every demo is the same. */
class Noise
{
public:
	double next ()
	{
		state ^= state << 13;
		state ^= state >> 7;
		state ^= state << 17;
		// Shifting out 11 bits keeps 53 bits, so the quotient spans 0..2 before the subtraction.
		return static_cast<double> (state >> 11) / 4503599627370496.0 - 1.0; // -1 .. 1
	}

private:
	std::uint64_t state {0x9E3779B97F4A7C15ull};
};

void addKick (std::vector<double>& out, double start, double level)
{
	// Seconds become a frame index; because the buffer is interleaved stereo, frame f occupies
	// elements 2f and 2f+1.
	const auto first = static_cast<std::int64_t> (start * DemoSource::kSampleRate);
	const auto length = static_cast<std::int64_t> (0.45 * DemoSource::kSampleRate);
	double phase = 0.0;
	// The bound on the buffer size stops a hit placed near the end from writing past the vector.
	for (std::int64_t i = 0; i < length && (first + i) * 2 + 1 < static_cast<std::int64_t> (out.size ()); ++i)
	{
		const double t = static_cast<double> (i) / DemoSource::kSampleRate;
		// The pitch starts at 155 Hz and falls toward 45 Hz with a 40 ms time constant. The phase
		// is accumulated rather than computed from t, so the sweep stays continuous.
		const double freq = 45.0 + 110.0 * std::exp (-t / 0.04);
		phase += kTwoPi * freq / DemoSource::kSampleRate;
		// A linear ramp from 0.6 to 0 over the first 2 ms gives the attack transient.
		const double click = t < 0.002 ? 0.6 * (1.0 - t / 0.002) : 0.0;
		const double v = level * (std::sin (phase) * std::exp (-t / 0.16) + click);
		out[static_cast<size_t> ((first + i) * 2)] += v;
		out[static_cast<size_t> ((first + i) * 2 + 1)] += v;
	}
}

void addSnare (std::vector<double>& out, double start, double level, Noise& noise)
{
	const auto first = static_cast<std::int64_t> (start * DemoSource::kSampleRate);
	const auto length = static_cast<std::int64_t> (0.3 * DemoSource::kSampleRate);
	for (std::int64_t i = 0; i < length && (first + i) * 2 + 1 < static_cast<std::int64_t> (out.size ()); ++i)
	{
		const double t = static_cast<double> (i) / DemoSource::kSampleRate;
		const double tone = std::sin (kTwoPi * 190.0 * t) * std::exp (-t / 0.05);
		const double rattle = noise.next () * std::exp (-t / 0.07);
		const double v = level * (0.55 * tone + 0.65 * rattle);
		// The left channel runs at 0.95 of the right, so the two channels differ slightly.
		out[static_cast<size_t> ((first + i) * 2)] += v * 0.95;
		out[static_cast<size_t> ((first + i) * 2 + 1)] += v;
	}
}

void addHat (std::vector<double>& out, double start, double level, Noise& noise)
{
	const auto first = static_cast<std::int64_t> (start * DemoSource::kSampleRate);
	const auto length = static_cast<std::int64_t> (0.06 * DemoSource::kSampleRate);
	double previous = 0.0;
	for (std::int64_t i = 0; i < length && (first + i) * 2 + 1 < static_cast<std::int64_t> (out.size ()); ++i)
	{
		const double t = static_cast<double> (i) / DemoSource::kSampleRate;
		const double n = noise.next ();
		// Subtracting the previous noise value tilts the spectrum toward high frequencies.
		const double v = level * (n - previous) * 0.5 * std::exp (-t / 0.015); // first difference: bright
		previous = n;
		out[static_cast<size_t> ((first + i) * 2)] += v * 0.7;
		out[static_cast<size_t> ((first + i) * 2 + 1)] += v;
	}
}

void addBass (std::vector<double>& out, double level)
{
	// One note per beat, A1 E1 G1 D2 repeated, with a soft attack and release.
	static const double notes[] = {55.0, 41.2, 49.0, 73.4};
	const auto frames = static_cast<std::int64_t> (out.size () / 2);
	const auto beatFrames = static_cast<std::int64_t> (kBeat * DemoSource::kSampleRate);
	double phase = 0.0;
	for (std::int64_t i = 0; i < frames; ++i)
	{
		const std::int64_t beat = i / beatFrames;
		const double t = static_cast<double> (i % beatFrames) / DemoSource::kSampleRate;
		phase += kTwoPi * notes[beat % 4] / DemoSource::kSampleRate;
		// The envelope rises over 10 ms and falls over the last 20 ms of each 0.5 s beat, so note
		// changes do not click. For example, at t = 0.49 the envelope is 0.5.
		const double shape = std::min (1.0, t / 0.01) * std::min (1.0, (kBeat - t) / 0.02);
		const double v = level * shape * (std::sin (phase) + 0.2 * std::sin (2.0 * phase));
		out[static_cast<size_t> (i * 2)] += v;
		out[static_cast<size_t> (i * 2 + 1)] += v;
	}
}

} // namespace

DemoSource::DemoSource ()
: samples (static_cast<size_t> (kSampleRate * kSeconds) * 2, 0.0)
{
	Noise noise;
	addBass (samples, 0.22);
	// This gives 12 beats, four per bar, so beats 8 to 11 form the third bar.
	const int beats = static_cast<int> (kSeconds / kBeat);
	for (int b = 0; b < beats; ++b)
	{
		// The last of the three bars comes in about 4 dB hotter.
		const double bar = b >= 8 ? 1.55 : 1.0;
		const double t = b * kBeat;
		// Kicks fall on even beats and snares on odd ones. Beats where b % 4 == 2 also get a
		// softer kick three quarters of the way through the beat.
		if (b % 2 == 0)
			addKick (samples, t, 0.62 * bar);
		else
			addSnare (samples, t, 0.55 * bar, noise);
		if (b % 4 == 2)
			addKick (samples, t + 0.75 * kBeat, 0.45 * bar);
		addHat (samples, t + 0.5 * kBeat, 0.35 * bar, noise);
		addHat (samples, t, 0.25 * bar, noise);
	}
	// Peaks at -0.5 dBFS: a hot master that still fits in a file.
	double peak = 0.0;
	for (double v : samples)
		peak = std::max (peak, std::fabs (v));
	// Every sample is scaled by the same factor, so the balance between the parts is kept.
	const double scale = kPeak / peak;
	for (double& v : samples)
		v *= scale;
}

int DemoSource::format () const { return SF_FORMAT_WAV | SF_FORMAT_PCM_24; }

std::int64_t DemoSource::read (double* interleaved, std::int64_t count, std::string& /*error*/)
{
	// The count is clamped to the frames that remain. Once the end is reached, read () returns 0
	// and never sets the error.
	const std::int64_t n = std::max<std::int64_t> (0, std::min (count, frames () - position));
	std::copy_n (samples.begin () + position * 2, n * 2, interleaved);
	position += n;
	return n;
}

} // namespace kvrender
