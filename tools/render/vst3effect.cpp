/*
 * Wraps a VST 3 plug-in as the renderer's Effect. load opens the bundle and keeps an instance only
 * if it has both processor and edit controller. start fixes stereo buses, offline mode, sample
 * size and block size, then builds the buffers. Each process call hands the plug-in the changes
 * queued by setParameter since the previous call and collects the last value it sent per
 * parameter. stop undoes start, renew swaps in a fresh instance from the same module, and the
 * controller serves all parameter lookups and conversions.
 */
#include "vst3effect.h"

#include "vstpreset.h"

#include "kvhost/streams.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <cstdio>

namespace kvrender {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Converts up to max UTF-16 code units, stopping early at a zero, to UTF-8 by width: below 0x80
// one byte, below 0x800 two, else three; e.g. 0xE9 becomes 0xC3 0xA9.
std::string narrow (const char16* text, size_t max)
{
	std::string s;
	for (size_t i = 0; i < max && text[i]; ++i)
	{
		const auto c = static_cast<char32_t> (text[i]);
		if (c < 0x80)
			s += static_cast<char> (c);
		else if (c < 0x800)
		{
			s += static_cast<char> (0xC0 | (c >> 6));
			s += static_cast<char> (0x80 | (c & 0x3F));
		}
		else
		{
			s += static_cast<char> (0xE0 | (c >> 12));
			s += static_cast<char> (0x80 | ((c >> 6) & 0x3F));
			s += static_cast<char> (0x80 | (c & 0x3F));
		}
	}
	return s;
}

// For char fields that may fill their whole array with no terminating zero: the length stops at
// the first zero or at max, so a full field gives max characters.
std::string fixed (const char* text, size_t max)
{
	size_t n = 0;
	while (n < max && text[n])
		++n;
	return std::string (text, n);
}

} // namespace

Vst3Effect::Vst3Effect () = default;

// stop does nothing unless start succeeded, so destroying an effect that never started does not
// touch the plug-in.
Vst3Effect::~Vst3Effect () { stop (); }

std::unique_ptr<Vst3Effect> Vst3Effect::load (const std::string& bundle, std::string& error)
{
	std::string why;
	auto module = kvhost::Module::open (bundle, why);
	if (!module)
	{
		error = "cannot load the plug-in '" + bundle + "': " + why;
		return nullptr;
	}
	auto plugin = kvhost::PluginInstance::create (module, why);
	if (!plugin)
	{
		error = "cannot create the plug-in in '" + bundle + "': " + why;
		return nullptr;
	}
	if (!plugin->processor ())
	{
		error = "the plug-in in '" + bundle + "' has no audio processor";
		return nullptr;
	}
	if (!plugin->controller ())
	{
		error = "the plug-in in '" + bundle + "' has no edit controller (" + plugin->controllerNote () +
		        "): its parameters cannot be converted";
		return nullptr;
	}

	std::unique_ptr<Vst3Effect> effect (new Vst3Effect);
	// Name and class id come from the module's audio effect class; with none the name is "plug-in"
	// and the class id stays empty. A name "Limiter" with version "1.2" shows as "Limiter 1.2".
	const kvhost::ClassRecord* record = module->findCategory (kVstAudioEffectClass);
	effect->displayName = record ? fixed (record->info.name, sizeof (record->info.name)) : "plug-in";
	if (record && record->hasInfo2)
	{
		const std::string version = fixed (record->info2.version, sizeof (record->info2.version));
		if (!version.empty ())
			effect->displayName += " " + version;
	}
	if (record)
		effect->componentClassId = kvpreset::classIdText (record->info.cid);
	effect->module = std::move (module);
	effect->plugin = std::move (plugin);
	return effect;
}

bool Vst3Effect::paramInfo (ParamId id, ParamInfo& info) const
{
	// Scans every parameter index for the matching id; an id not found gives false and leaves info
	// untouched.
	IEditController* ctrl = plugin->controller ();
	const int32 count = ctrl->getParameterCount ();
	for (int32 i = 0; i < count; ++i)
	{
		ParameterInfo pi {};
		if (ctrl->getParameterInfo (i, pi) != kResultOk || pi.id != id)
			continue;
		info.title = narrow (pi.title, 128);
		info.units = narrow (pi.units, 128);
		info.stepCount = pi.stepCount;
		info.defaultNormalized = pi.defaultNormalizedValue;
		// The range ends are the normalized ends 0 and 1 converted to plain values and to display
		// text; a failed text lookup gives an empty string.
		info.minPlain = ctrl->normalizedParamToPlain (id, 0.0);
		info.maxPlain = ctrl->normalizedParamToPlain (id, 1.0);
		String128 text {};
		info.minText = ctrl->getParamStringByValue (id, 0.0, text) == kResultOk ? narrow (text, 128) : "";
		text[0] = 0;
		info.maxText = ctrl->getParamStringByValue (id, 1.0, text) == kResultOk ? narrow (text, 128) : "";
		return true;
	}
	return false;
}

double Vst3Effect::plainToNormalized (ParamId id, double plain) const
{
	return plugin->controller ()->plainParamToNormalized (id, plain);
}

double Vst3Effect::normalizedToPlain (ParamId id, double normalized) const
{
	return plugin->controller ()->normalizedParamToPlain (id, normalized);
}

bool Vst3Effect::canProcess64 () const
{
	return plugin->processor ()->canProcessSampleSize (kSample64) == kResultTrue;
}

bool Vst3Effect::start (double sampleRate, int maxBlock, bool use64, std::string& error)
{
	IAudioProcessor* proc = plugin->processor ();
	IComponent* comp = plugin->component ();

	// The order matters: bus arrangements and bus activation while inactive, then setupProcessing,
	// then setActive, then setProcessing. Any failure returns false with error set and started
	// still false.
	SpeakerArrangement in = SpeakerArr::kStereo;
	SpeakerArrangement out = SpeakerArr::kStereo;
	if (proc->setBusArrangements (&in, 1, &out, 1) != kResultTrue)
	{
		error = "the plug-in refuses a stereo input and output";
		return false;
	}
	comp->activateBus (kAudio, kInput, 0, true);
	comp->activateBus (kAudio, kOutput, 0, true);

	ProcessSetup setup {};
	setup.processMode = kOffline;
	setup.symbolicSampleSize = use64 ? kSample64 : kSample32;
	setup.maxSamplesPerBlock = maxBlock;
	setup.sampleRate = sampleRate;
	if (proc->setupProcessing (setup) != kResultOk)
	{
		char text[160];
		std::snprintf (text, sizeof (text), "the plug-in does not accept a sample rate of %.0f Hz", sampleRate);
		error = text;
		return false;
	}
	if (plugin->setActive (true) != kResultOk)
	{
		error = "the plug-in could not be activated";
		return false;
	}
	plugin->setProcessing (true); // many plug-ins answer kNotImplemented here; that is fine

	kvhost::BufferLayout layout;
	layout.symbolicSampleSize = setup.symbolicSampleSize;
	layout.maxSamples = maxBlock;
	layout.inputChannels = {2};
	layout.outputChannels = {2};
	// Two channels per bus, at most maxBlock samples, in the chosen sample size, so process must
	// not be given more than maxBlock samples.
	buffers = std::make_unique<kvhost::ProcessBuffers> (layout);
	buffers->setParameterChanges (&inputChanges, &outputChanges);
	buffers->setProcessMode (kOffline);

	// Cached once after activation; latencySamples returns this value.
	latency = static_cast<int> (proc->getLatencySamples ());
	started = true;
	return true;
}

int Vst3Effect::outputDelay (bool bypassed) const
{
	// kv Tarvic passes a bypassed signal straight through, not through its delay line,
	// while it keeps reporting the latency: then nothing is to be skipped.
	return bypassed ? 0 : latency;
}

// Queued at offset 0, so it applies from the start of the next process call and is dropped after
// it.
void Vst3Effect::setParameter (ParamId id, double normalized) { inputChanges.add (id, normalized, 0); }

// Points to float or double samples according to the use64 given to start; callers cast
// accordingly.
void* Vst3Effect::inputChannel (int channel)
{
	if (buffers->is64 ())
		return buffers->channel64 (kInput, 0, channel);
	return buffers->channel32 (kInput, 0, channel);
}

const void* Vst3Effect::outputChannel (int channel) const
{
	if (buffers->is64 ())
		return buffers->channel64 (kOutput, 0, channel);
	return buffers->channel32 (kOutput, 0, channel);
}

bool Vst3Effect::process (int numSamples)
{
	// Output changes are cleared before the call so only this block's values are read; input
	// changes are cleared after it so each queued change reaches exactly one block.
	outputChanges.clear ();
	ProcessData& data = buffers->prepare (numSamples);
	const tresult result = plugin->processor ()->process (data);
	inputChanges.clear ();

	numReceived = 0;
	const int32 count = outputChanges.getParameterCount ();
	// Keeps the last point of each non-empty queue, the value at the block's end, for at most
	// kMaxQueues parameters; the list is rebuilt even when process fails.
	for (int32 i = 0; i < count && numReceived < kMaxQueues; ++i)
	{
		IParamValueQueue* queue = outputChanges.getParameterData (i);
		if (!queue || queue->getPointCount () <= 0)
			continue;
		int32 offset = 0;
		ParamValue value = 0.0;
		if (queue->getPoint (queue->getPointCount () - 1, offset, value) != kResultOk)
			continue;
		receivedValues[numReceived++] = {queue->getParameterId (), value};
	}
	return result == kResultOk;
}

void Vst3Effect::stop ()
{
	// The flag makes a second stop a no-op; processing is switched off before deactivation, the
	// reverse of start.
	if (!started)
		return;
	started = false;
	plugin->setProcessing (false);
	plugin->setActive (false);
}

bool Vst3Effect::renew (std::string& error)
{
	// The old instance is stopped first and stays, stopped, if creation fails. On success the
	// buffers are dropped, so start must run again before process.
	stop ();
	std::string why;
	auto fresh = kvhost::PluginInstance::create (module, why);
	if (!fresh || !fresh->processor () || !fresh->controller ())
	{
		error = "cannot create the plug-in again: " + (fresh ? std::string ("it has no processor or controller") : why);
		return false;
	}
	buffers.reset ();
	plugin = std::move (fresh);
	return true;
}

bool Vst3Effect::saveState (std::vector<std::uint8_t>& state, std::string& error)
{
	kvhost::ByteStream stream;
	if (plugin->component ()->getState (&stream) != kResultOk)
	{
		error = "the plug-in did not give its state";
		return false;
	}
	state = stream.bytes ();
	return true;
}

bool Vst3Effect::loadState (const std::vector<std::uint8_t>& state, std::string& error)
{
	// Each reader gets its own stream over the same bytes, so the controller reads from the
	// beginning; a component refusal leaves the controller unchanged.
	kvhost::ByteStream forComponent (state);
	if (plugin->component ()->setState (&forComponent) != kResultOk)
	{
		error = "the plug-in refused it";
		return false;
	}
	kvhost::ByteStream forController (state);
	if (plugin->controller ()->setComponentState (&forController) != kResultOk)
	{
		error = "the plug-in's edit controller refused it";
		return false;
	}
	return true;
}

double Vst3Effect::parameterValue (ParamId id) const { return plugin->controller ()->getParamNormalized (id); }

} // namespace kvrender
