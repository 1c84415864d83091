// The built-in demo signal: three bars of a drum-like pattern (kick, snare,
// hi-hats) over a bass line, louder in the last bar, so that the limiter has
// transients to catch and a crescendo to hold down.
#pragma once

#include "audiofile.h"

#include <vector>

namespace kvrender {

class DemoSource : public AudioSource
{
public:
	static constexpr double kSampleRate = 44100.0;
	static constexpr double kSeconds = 6.0;

	DemoSource ();

	int channels () const override { return 2; }
	double sampleRate () const override { return kSampleRate; }
	std::int64_t frames () const override { return static_cast<std::int64_t> (samples.size () / 2); }
	/** Presented as a 24-bit WAV: the output keeps that unless told otherwise. */
	int format () const override;
	std::int64_t read (double* interleaved, std::int64_t count, std::string& error) override;

	const std::vector<double>& interleaved () const { return samples; }

private:
	std::vector<double> samples;
	std::int64_t position {0};
};

} // namespace kvrender
