/*
 * Drives a plug-in over a source block by block and hands the output, aligned with the input, to
 * the sink and the meters. Each block is read, padded with silence, split into the plug-in's two
 * inputs by feed, processed, and interleaved back by collect. The first 'delay' output frames are
 * dropped. Meanwhile the input waits in a FrameRing until the output frame made from it comes out,
 * so measuring sees both sides frame for frame.
 */
#include "renderer.h"

#include "dither.h"
#include "measuring.h"

#include <algorithm>
#include <type_traits>

#include <emmintrin.h>
#include <optional>

namespace kvrender {

namespace {

// More output parameters than one block of this plug-in can report.
constexpr int kMaxReceived = 32;

/** Input frames kept until their aligned output frame leaves the plug-in. */
class FrameRing
{
public:
	// At most 'capacityFrames' frames may be pushed and not yet popped, and pop may not outrun
	// push. render sizes the ring at delay + block, the most input that is read but not yet
	// written.
	FrameRing (std::int64_t capacityFrames, int channels)
	: data (static_cast<size_t> (capacityFrames * channels)), capacity (capacityFrames), numChannels (channels)
	{
	}

	// Whole runs of frames: at most two, around the end of the ring.
	void push (const double* frames, std::int64_t count)
	{
		while (count > 0)
		{
			// With capacity 10, writeIndex 8 and count 5: a run of 2 up to the end, then a run of
			// 3 from the start, leaving writeIndex at 3.
			const std::int64_t run = std::min (count, capacity - writeIndex);
			std::copy_n (frames, run * numChannels, slot (writeIndex));
			frames += run * numChannels;
			count -= run;
			writeIndex = (writeIndex + run) % capacity;
		}
	}

	void pop (double* frames, std::int64_t count)
	{
		while (count > 0)
		{
			const std::int64_t run = std::min (count, capacity - readIndex);
			std::copy_n (slot (readIndex), run * numChannels, frames);
			frames += run * numChannels;
			count -= run;
			readIndex = (readIndex + run) % capacity;
		}
	}

private:
	double* slot (std::int64_t index) { return data.data () + index * numChannels; }

	std::vector<double> data;
	std::int64_t capacity;
	int numChannels;
	std::int64_t writeIndex {0};
	std::int64_t readIndex {0};
};

template <typename Sample>
void feed (Effect& effect, const double* interleaved, int channels, int frames)
{
	auto* left = static_cast<Sample*> (effect.inputChannel (0));
	auto* right = static_cast<Sample*> (effect.inputChannel (1));
	int f = 0;
	if constexpr (std::is_same_v<Sample, double>)
	{
		// The most common case, two frames at a time: a render pass spends its time on little else.
		if (channels == 2)
			for (; f + 2 <= frames; f += 2)
			{
				// a holds L0 R0 and b holds L1 R1; the low halves give L0 L1 and the high halves
				// R0 R1. An odd last frame goes to the loop below.
				const __m128d a = _mm_loadu_pd (interleaved + 2 * f), b = _mm_loadu_pd (interleaved + 2 * f + 2);
				_mm_storeu_pd (left + f, _mm_unpacklo_pd (a, b));
				_mm_storeu_pd (right + f, _mm_unpackhi_pd (a, b));
			}
	}
	// A mono source feeds its one sample to both plug-in inputs.
	const int rightSource = channels > 1 ? 1 : 0;
	for (; f < frames; ++f)
	{
		left[f] = static_cast<Sample> (interleaved[f * channels]);
		right[f] = static_cast<Sample> (interleaved[f * channels + rightSource]);
	}
}

template <typename Sample>
void collect (const Effect& effect, int from, int count, int channels, double* interleaved)
{
	const Sample* out[2] = {static_cast<const Sample*> (effect.outputChannel (0)),
	                        static_cast<const Sample*> (effect.outputChannel (1))};
	int f = 0;
	if constexpr (std::is_same_v<Sample, double>)
	{
		if (channels == 2)
			for (; f + 2 <= count; f += 2)
			{
				const __m128d l = _mm_loadu_pd (out[0] + from + f), r = _mm_loadu_pd (out[1] + from + f);
				_mm_storeu_pd (interleaved + 2 * f, _mm_unpacklo_pd (l, r));
				_mm_storeu_pd (interleaved + 2 * f + 2, _mm_unpackhi_pd (l, r));
			}
	}
	// With one channel only out[0] is read, so a mono sink gets the left output; 'from' skips the
	// output frames that come before the first aligned one.
	for (; f < count; ++f)
		for (int c = 0; c < channels; ++c)
			interleaved[f * channels + c] = static_cast<double> (out[c][from + f]);
}

} // namespace

bool render (AudioSource& source, AudioSink& sink, Effect& effect, const RenderSettings& settings,
             Analysis& analysis, Progress& progress, RenderResult& result, std::string& error)
{
	const int channels = source.channels ();
	if (channels < 1 || channels > 2)
	{
		error = "the render loop takes one or two channels";
		return false;
	}
	const int block = settings.blockSize;
	// A negative delay is treated as none.
	const std::int64_t delay = std::max (0, settings.delay);
	const auto blockSamples = static_cast<size_t> (block * channels);

	std::vector<double> inBlock (blockSamples);
	std::vector<double> outBlock (blockSamples);
	std::vector<double> aligned (blockSamples);
	FrameRing history (delay + block, channels);
	ReceivedValue received[kMaxReceived];

	std::optional<Quantizer> quantizer;
	std::vector<int> integers;
	std::vector<double> asWritten;
	if (settings.outputBits > 0 && !settings.trial)
	{
		quantizer.emplace (settings.outputBits, settings.dither);
		integers.resize (blockSamples);
		asWritten.resize (blockSamples);
	}

	// In a trial the analysis and the input meter are left out, so only the output meter is fed.
	Measuring measuring (settings.trial ? nullptr : &analysis, settings.trial ? nullptr : settings.inputMeter,
	                     settings.outputMeter, channels, block, settings.measureAside);

	for (const auto& [id, value] : settings.parameters)
		effect.setParameter (id, value);

	std::int64_t readFrames = 0;
	std::int64_t processed = 0;
	std::int64_t written = 0;
	bool inputDone = false;
	// The input plus the flush; progress is clamped to it.
	const std::int64_t expected = source.frames () + delay;

	for (;;)
	{
		std::int64_t got = 0;
		if (!inputDone)
		{
			got = source.read (inBlock.data (), block, error);
			if (got < 0)
				return false;
			// A short read ends the input; later iterations read nothing and only flush.
			if (got < block)
				inputDone = true;
			readFrames += got;
		}
		// Past the input's end the plug-in gets silence until its delay has been flushed out.
		const std::int64_t frames = inputDone ? std::min<std::int64_t> (block, readFrames + delay - processed)
		                                      : block;
		// With block 512, delay 100 and 1000 input frames, the blocks are 512, 512 and 76 frames,
		// then 0, which ends the loop with processed at 1100.
		if (frames <= 0)
			break;
		// Silences whatever lies past the 'got' frames, so a short or empty read gives the plug-in
		// zeros.
		std::fill (inBlock.begin () + got * channels, inBlock.end (), 0.0);
		if (!settings.trial)
			history.push (inBlock.data (), got);

		const int n = static_cast<int> (frames);
		if (settings.use64)
			feed<double> (effect, inBlock.data (), channels, n);
		else
			feed<float> (effect, inBlock.data (), channels, n);
		if (!effect.process (n))
		{
			error = "the plug-in failed to process a block";
			return false;
		}
		// Capped so that the fixed array cannot overflow.
		const int count = std::min (effect.receivedCount (), kMaxReceived);
		for (int i = 0; i < count; ++i)
			received[i] = effect.received (i);
		analysis.addBlock (received, count, n);

		// Output frame 'processed + j' is input frame 'processed + j - delay'.
		const std::int64_t first = std::max<std::int64_t> (0, delay - processed);
		// In the same example, first is 100 and keep is 412, then keep is 512, then 76, for 1000
		// frames written. When delay exceeds the block, first passes frames, keep goes negative
		// and nothing is kept. The cap at readFrames - written keeps the output no longer than the
		// input.
		const std::int64_t keep = std::min<std::int64_t> (frames - first, readFrames - written);
		if (keep > 0)
		{
			if (settings.use64)
				collect<double> (effect, static_cast<int> (first), static_cast<int> (keep), channels, outBlock.data ());
			else
				collect<float> (effect, static_cast<int> (first), static_cast<int> (keep), channels, outBlock.data ());
			const std::int64_t samples = keep * channels;
			if (settings.trial)
				measuring.add (nullptr, outBlock.data (), nullptr, keep);
			else
			{
				// Takes the input frames that line up with the kept output frames, in the order
				// they were pushed.
				history.pop (aligned.data (), keep);
				if (quantizer)
				{
					// The integers go to the sink; asWritten, filled by the same call, goes to
					// measuring alongside the plug-in output.
					quantizer->process (outBlock.data (), integers.data (), asWritten.data (), samples);
					if (!sink.writeInts (integers.data (), keep, error))
						return false;
				}
				else if (!sink.write (outBlock.data (), keep, error))
					return false;
				measuring.add (aligned.data (), outBlock.data (), quantizer ? asWritten.data () : nullptr, keep);
			}
			written += keep;
		}
		processed += frames;
		progress.update (std::min (processed, expected));
	}

	// Reached only when the loop ended without a failure.
	measuring.finish ();
	result.inputFrames = readFrames;
	result.outputFrames = written;
	return true;
}

} // namespace kvrender
