#include "plugprocessor.h"

#include "denormals.h"
#include "plugcids.h"
#include "plugparamids.h"

#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <bitset>
#include <limits>
#include <new>

namespace Steinberg {
namespace Vst {

namespace {

int32 speakerCount (SpeakerArrangement arr)
{
	return static_cast<int32> (std::bitset<64> (static_cast<uint64> (arr)).count ());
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

	core.initialize ();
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
	return static_cast<uint32> (core.getLatency ());
}

tresult PLUGIN_API PlugProcessor::setupProcessing (ProcessSetup& setup)
{
	// A rate at which the delay line or the window would have no slot (or absurdly many)
	// is refused; the processor keeps the rate it had.
	if (!core.setSampleRate (setup.sampleRate))
		return kResultFalse;
	return AudioEffect::setupProcessing (setup);
}

tresult PLUGIN_API PlugProcessor::setActive (TBool state)
{
	// Without buffers (allocation failed) process passes the audio through.
	if (state)
		core.activate ();
	else
		core.deactivate ();
	return kResultOk;
}

tresult PLUGIN_API PlugProcessor::setState (IBStream* state)
{
	ParamState values = core.params ().load ();
	const tresult result = values.read (state);
	if (result == kResultOk)
		core.params ().store (values);
	return result;
}

tresult PLUGIN_API PlugProcessor::getState (IBStream* state)
{
	return core.params ().load ().write (state);
}

void PlugProcessor::applyParameters ()
{
	core.applyParameters ();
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
		if (!SharedParamState::isStored (id))
			continue; // meters, lamps and unknown identifiers are not inputs
		// The last point applies to the whole block. A host's count of INT32_MIN has no last
		// index (count - 1 would overflow): nothing to read.
		const int32 pointCount = queue->getPointCount ();
		if (pointCount == std::numeric_limits<int32>::min ())
			continue;
		int32 sampleOffset = 0;
		ParamValue value = 0.0;
		if (queue->getPoint (pointCount - 1, sampleOffset, value) != kResultOk)
			continue;
		core.params ().setNormalized (id, value);
	}
}

template <typename Sample>
void PlugProcessor::processBlock (Sample** inputs, Sample** outputs, int32 numSamples)
{
	core.processBlock (inputs, outputs, numSamples);
}

void PlugProcessor::clearMeterValues () { core.clearMeterValues (); }

void PlugProcessor::sendOutputParameters (IParameterChanges* outputChanges)
{
	static constexpr ParamID ids[5] = {kVuInId, kVuOutId, kOverInId, kOverOutId, kAboveId};
	core.sendMeterChanges ([outputChanges] (int index, double value) {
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
		// Input flagged silent is cleared, not limited; the limiter's state stays as it was.
		const bool silent = in.silenceFlags != 0;
		out.silenceFlags = silent ? in.silenceFlags : 0;
		// The block's own sample size decides, whatever the setup said.
		if (data.symbolicSampleSize == kSample32)
			core.process (in.channelBuffers32, in.numChannels, out.channelBuffers32, out.numChannels,
			              data.numSamples, silent);
		else
			core.process (in.channelBuffers64, in.numChannels, out.channelBuffers64, out.numChannels,
			              data.numSamples, silent);
	}

	sendOutputParameters (data.outputParameterChanges);
	return kResultOk;
}

} // namespace Vst
} // namespace Steinberg
