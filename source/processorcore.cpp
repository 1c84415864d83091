#include "processorcore.h"

#include <cstring>

namespace kv {

namespace {

/** Copies (or, with 'silent', clears) the input channels to the output channels.
    Only channels that both sides have are copied; further output channels are
    cleared; an output that is its input's very buffer is left alone. */
template <typename Sample>
void copyOrClear (Sample** src, int32_t inChannels, Sample** dst, int32_t outChannels, int32_t numSamples,
                  bool silent) noexcept
{
	if (!dst)
		return;
	if (!src)
		inChannels = 0;
	const size_t bytes = static_cast<size_t> (numSamples) * sizeof (Sample);
	for (int32_t c = 0; c < outChannels; ++c)
	{
		Sample* o = dst[c];
		const Sample* i = c < inChannels ? src[c] : nullptr;
		if (!o || o == i)
			continue;
		if (silent || !i)
			std::memset (o, 0, bytes);
		else
			std::memmove (o, i, bytes);
	}
}

/** Whether both sides carry the two channels that the limiter reads and writes. */
template <typename Sample>
bool hasStereoBuffers (Sample** src, int32_t inChannels, Sample** dst, int32_t outChannels) noexcept
{
	return inChannels >= 2 && outChannels >= 2 && src && dst && src[0] && src[1] && dst[0] && dst[1];
}

/** Output channels beyond the stereo pair get silence: the limiter does not reach them. */
template <typename Sample>
void clearExtraChannels (Sample** dst, int32_t outChannels, int32_t numSamples) noexcept
{
	for (int32_t c = 2; c < outChannels; ++c)
		if (dst[c])
			std::memset (dst[c], 0, static_cast<size_t> (numSamples) * sizeof (Sample));
}

LimiterParameters limiterParameters (const Steinberg::Vst::ParamState& stored)
{
	return {stored.release, stored.peakCeiling, stored.gain, stored.softKnee, stored.lookAhead, stored.truePeak};
}

} // namespace

void ProcessorCore::initialize ()
{
	sampleRate = kDefaultSampleRate;
	limiter.initialize ();
	meters.initialize ();
}

bool ProcessorCore::setSampleRate (double rate)
{
	if (!LimiterEngine::isSupportedSampleRate (rate))
		return false;
	sampleRate = rate;
	return true;
}

void ProcessorCore::activate ()
{
	limiter.activate (sampleRate);
	meters.activate (sampleRate);
	applyParameters ();
	meters.resetReported ();
}

void ProcessorCore::deactivate ()
{
	limiter.deactivate ();
	meters.resetReported ();
}

void ProcessorCore::applyParameters ()
{
	limiter.applyParameters (limiterParameters (paramState.load ()), sampleRate);
}

template <typename Sample>
void ProcessorCore::process (Sample** inputs, int32_t inChannels, Sample** outputs, int32_t outChannels,
                             int32_t numSamples, bool silent) noexcept
{
	const bool canRun = !silent && limiter.isActive () && hasStereoBuffers (inputs, inChannels, outputs, outChannels);
	if (!canRun || paramState.isBypass ())
	{
		copyOrClear (inputs, inChannels, outputs, outChannels, numSamples, silent);
		clearMeterValues ();
		return;
	}
	processBlock (inputs, outputs, numSamples);
	clearExtraChannels (outputs, outChannels, numSamples);
}

template void ProcessorCore::process<float> (float**, int32_t, float**, int32_t, int32_t, bool) noexcept;
template void ProcessorCore::process<double> (double**, int32_t, double**, int32_t, int32_t, bool) noexcept;

} // namespace kv
