// The render loop: input frames in blocks through the plug-in, the output
// aligned with the input (the plug-in's delay skipped at the start and
// flushed with silence at the end), measured and written.
#pragma once

#include "analysis.h"
#include "audiofile.h"
#include "effect.h"
#include "loudness.h"
#include "progress.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kvrender {

struct RenderSettings
{
	int blockSize {512};
	bool use64 {false};
	/** The plug-in's output delay for these settings (Effect::outputDelay). */
	int delay {0};
	/** Normalized values sent at the start of the first block. */
	std::vector<std::pair<ParamId, double>> parameters;

	/** 16 or 24: the output is reduced to that word length here (with TPDF dither when
	    'dither') and written as integers; 0: written as it leaves the plug-in. */
	int outputBits {0};
	bool dither {false};

	/** Meters fed on the way (optional): the input as read (the gain that the plug-in applies
	    before limiting is added to its figures afterwards), and the output as written. */
	LoudnessMeter* inputMeter {nullptr};
	LoudnessMeter* outputMeter {nullptr};
	/** The analysis and the meters on a thread of their own (else in the loop). */
	bool measureAside {false};
	/** A trial of a delivery search: only the output meter is fed, with the output as the
	    plug-in gives it; nothing is dithered, written or analysed. */
	bool trial {false};
};

struct RenderResult
{
	std::int64_t inputFrames {0};
	std::int64_t outputFrames {0};
};

/** Runs the whole source through the started effect into the sink. The source has one or
    two channels; a mono source feeds both inputs and the sink receives the left output.
    Allocates its buffers before the first block and nothing per block. False, with 'error',
    when reading, processing or writing fails. */
bool render (AudioSource& source, AudioSink& sink, Effect& effect, const RenderSettings& settings,
             Analysis& analysis, Progress& progress, RenderResult& result, std::string& error);

} // namespace kvrender
