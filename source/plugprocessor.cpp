#include "plugprocessor.h"

#include "denormals.h"
#include "plugcids.h"
#include "plugparamids.h"

#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <bitset>
#include <cstring>
#include <limits>
#include <new>

namespace Steinberg {
namespace Vst {

namespace {

kv::LimiterParameters limiterParameters (const ParamState& stored)
{
	return {stored.release, stored.peakCeiling, stored.gain, stored.softKnee, stored.lookAhead};
}

int32 speakerCount (SpeakerArrangement arr)
{
	return static_cast<int32> (std::bitset<64> (static_cast<uint64> (arr)).count ());
}

template <typename Sample>
Sample** channelsOf (AudioBusBuffers& bus);
template <>
float** channelsOf<float> (AudioBusBuffers& bus) { return bus.channelBuffers32; }
template <>
double** channelsOf<double> (AudioBusBuffers& bus) { return bus.channelBuffers64; }

/** Copies (or, with 'silent', clears) the input channels to the output channels.
    Only channels that both buses have are copied; further output channels are
    cleared; an output that is its input's very buffer is left alone. */
template <typename Sample>
void copyOrClear (AudioBusBuffers& in, AudioBusBuffers& out, int32 numSamples, bool silent)
{
	Sample** dst = channelsOf<Sample> (out);
	if (!dst)
		return;
	Sample** src = channelsOf<Sample> (in);
	const int32 inChannels = src ? in.numChannels : 0;
	const size_t bytes = static_cast<size_t> (numSamples) * sizeof (Sample);
	for (int32 c = 0; c < out.numChannels; ++c)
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

/** Whether both buses carry the two channels that the limiter reads and writes. */
template <typename Sample>
bool hasStereoBuffers (AudioBusBuffers& in, AudioBusBuffers& out)
{
	Sample** src = channelsOf<Sample> (in);
	Sample** dst = channelsOf<Sample> (out);
	return in.numChannels >= 2 && out.numChannels >= 2 && src && dst && src[0] && src[1] &&
	       dst[0] && dst[1];
}

/** Output channels beyond the stereo pair get silence: the limiter does not reach them. */
template <typename Sample>
void clearExtraChannels (AudioBusBuffers& out, int32 numSamples)
{
	Sample** dst = channelsOf<Sample> (out);
	for (int32 c = 2; c < out.numChannels; ++c)
		if (dst[c])
			std::memset (dst[c], 0, static_cast<size_t> (numSamples) * sizeof (Sample));
}

} // namespace

PlugProcessor::PlugProcessor ()
{
	setControllerClass (PlugControllerUID);
}

FUnknown* PlugProcessor::createInstance (void* /*context*/)
{
	auto* processor = new (std::nothrow) PlugProcessor;
	return processor ? static_cast<IAudioProcessor*> (processor) : nullptr;
}

tresult PLUGIN_API PlugProcessor::initialize (FUnknown* context)
{
	// The base refuses a second initialize only when a host context is set; a second
	// call without one must not add a second pair of buses either.
	if (!audioInputs.empty () || !audioOutputs.empty ())
		return kResultFalse;
	if (AudioEffect::initialize (context) != kResultOk)
		return kResultFalse;

	addAudioInput (STR16 ("AudioInput"), SpeakerArr::kStereo, kMain, BusInfo::kDefaultActive);
	addAudioOutput (STR16 ("AudioOutput"), SpeakerArr::kStereo, kMain, BusInfo::kDefaultActive);

	sampleRate = 44100.0;
	limiter.initialize ();
	meters.initialize ();
	return kResultOk;
}

tresult PLUGIN_API PlugProcessor::setBusArrangements (SpeakerArrangement* inputs, int32 numIns,
                                                      SpeakerArrangement* outputs, int32 numOuts)
{
	if (numIns != 0 && (!inputs || speakerCount (inputs[0]) != 2))
		return kResultFalse;
	if (numOuts != 0 && (!outputs || speakerCount (outputs[0]) != 2))
		return kResultFalse;
	return AudioEffect::setBusArrangements (inputs, numIns, outputs, numOuts);
}

tresult PLUGIN_API PlugProcessor::canProcessSampleSize (int32 symbolicSampleSize)
{
	const auto size = static_cast<uint32> (symbolicSampleSize);
	return size == kSample32 || size == kSample64 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API PlugProcessor::getLatencySamples ()
{
	return static_cast<uint32> (limiter.getDelay ());
}

tresult PLUGIN_API PlugProcessor::setupProcessing (ProcessSetup& setup)
{
	// A rate at which the delay line or the window would have no slot (or absurdly many)
	// is refused; the processor keeps the rate it had.
	if (!kv::LimiterEngine::isSupportedSampleRate (setup.sampleRate))
		return kResultFalse;
	sampleRate = setup.sampleRate;
	return AudioEffect::setupProcessing (setup);
}

tresult PLUGIN_API PlugProcessor::setActive (TBool state)
{
	if (state)
	{
		// Without buffers (allocation failed) process passes the audio through.
		limiter.activate (sampleRate);
		meters.activate (sampleRate);
		applyParameters ();
	}
	else
	{
		limiter.deactivate ();
	}
	meters.resetReported ();
	return kResultOk;
}

tresult PLUGIN_API PlugProcessor::setState (IBStream* state)
{
	ParamState values = paramState.load ();
	const tresult result = values.read (state);
	if (result == kResultOk)
		paramState.store (values);
	return result;
}

tresult PLUGIN_API PlugProcessor::getState (IBStream* state)
{
	return paramState.load ().write (state);
}

void PlugProcessor::applyParameters ()
{
	limiter.applyParameters (limiterParameters (paramState.load ()), sampleRate);
}

void PlugProcessor::readParameterChanges (IParameterChanges& changes)
{
	const int32 count = changes.getParameterCount ();
	for (int32 index = 0; index < count; ++index)
	{
		IParamValueQueue* queue = changes.getParameterData (index);
		if (!queue)
			continue;
		const ParamID id = queue->getParameterId ();
		switch (id)
		{
			case kReleaseId:
			case kPeakCeilingId:
			case kGainId:
			case kSoftKneeId:
			case kLookAheadId:
			case kBypassId: break;
			default: continue; // meters, lamps and unknown identifiers are not inputs
		}
		// The last point applies to the whole block. A host's count of INT32_MIN has no last
		// index (count - 1 would overflow): nothing to read.
		const int32 pointCount = queue->getPointCount ();
		if (pointCount == std::numeric_limits<int32>::min ())
			continue;
		int32 sampleOffset = 0;
		ParamValue value = 0.0;
		if (queue->getPoint (pointCount - 1, sampleOffset, value) != kResultOk)
			continue;
		switch (id)
		{
			case kReleaseId: paramState.setRelease (value); break;
			case kPeakCeilingId: paramState.setPeakCeiling (value); break;
			case kGainId: paramState.setGain (value); break;
			case kSoftKneeId: paramState.setSoftKnee (softKneeFromNormalized (value)); break;
			case kLookAheadId: paramState.setLookAhead (value > kSwitchThreshold); break;
			case kBypassId: paramState.setBypass (value > kSwitchThreshold); break;
			default: break;
		}
	}
}

template <typename Sample>
void PlugProcessor::processBlock (Sample** inputs, Sample** outputs, int32 numSamples)
{
	limiter.processBlock (inputs, outputs, numSamples, meters);
}

void PlugProcessor::clearMeterValues () { meters.clearValues (); }

void PlugProcessor::sendOutputParameters (IParameterChanges* outputChanges)
{
	static constexpr ParamID ids[5] = {kVuInId, kVuOutId, kOverInId, kOverOutId, kAboveId};
	meters.sendChanges ([outputChanges] (int index, double value) {
		if (!outputChanges)
			return;
		int32 queueIndex = 0;
		if (IParamValueQueue* queue = outputChanges->addParameterData (ids[index], queueIndex))
		{
			int32 pointIndex = 0;
			queue->addPoint (0, value, pointIndex);
		}
	});
}

void PlugProcessor::passThrough (ProcessData& data, bool silent)
{
	if (data.symbolicSampleSize == kSample32)
		copyOrClear<float> (data.inputs[0], data.outputs[0], data.numSamples, silent);
	else
		copyOrClear<double> (data.inputs[0], data.outputs[0], data.numSamples, silent);
	clearMeterValues ();
}

tresult PLUGIN_API PlugProcessor::process (ProcessData& data)
{
	const kv::ScopedDenormalsOff denormalsOff;

	if (data.inputParameterChanges)
	{
		readParameterChanges (*data.inputParameterChanges);
		applyParameters ();
	}

	// A bus count without a bus array counts as no bus.
	if (data.numInputs <= 0 || data.numOutputs <= 0 || !data.inputs || !data.outputs)
		return kResultOk;

	if (data.numSamples > 0)
	{
		AudioBusBuffers& in = data.inputs[0];
		AudioBusBuffers& out = data.outputs[0];
		if (in.silenceFlags != 0)
		{
			out.silenceFlags = in.silenceFlags;
			passThrough (data, true);
		}
		else
		{
			out.silenceFlags = 0;
			// The buffers' own sample size decides, whatever the setup said.
			const bool is32 = data.symbolicSampleSize == kSample32;
			const bool canRun = limiter.isActive () && (is32 ? hasStereoBuffers<float> (in, out)
			                                                 : hasStereoBuffers<double> (in, out));
			if (paramState.isBypass () || !canRun)
				passThrough (data, false);
			else if (is32)
			{
				processBlock (in.channelBuffers32, out.channelBuffers32, data.numSamples);
				clearExtraChannels<float> (out, data.numSamples);
			}
			else
			{
				processBlock (in.channelBuffers64, out.channelBuffers64, data.numSamples);
				clearExtraChannels<double> (out, data.numSamples);
			}
		}
	}

	sendOutputParameters (data.outputParameterChanges);
	return kResultOk;
}

} // namespace Vst
} // namespace Steinberg
