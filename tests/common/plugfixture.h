// Fixtures for tests that drive the built bundle through kvhost: the module
// (opened once per test program), plug-in instances, and a processor set up
// the way a host sets it up before it calls process ().
#pragma once

#include "statebytes.h"

#include "kvhost/kvhost.h"

#include <memory>
#include <string>
#include <vector>

namespace kvtest {

/** The bundle folder of this build. */
std::string bundlePath ();

/** A new empty folder under the system's temporary folder (its name starts with prefix);
    empty when none could be made. */
std::string makeTempFolder (const std::string& prefix);

/** The module of the bundle, opened on first use and kept for the whole test program.
    Null (with a test failure added) when it cannot be opened. */
std::shared_ptr<kvhost::Module> sharedModule ();

/** The module opened anew from a private copy of its file: fresh module-wide state
    (counter, factory), whatever other tests did. The copy lives in a temporary folder that
    goes with the returned object. */
struct FreshModuleFile
{
	FreshModuleFile ();
	~FreshModuleFile ();
	FreshModuleFile (const FreshModuleFile&) = delete;
	FreshModuleFile& operator= (const FreshModuleFile&) = delete;
	std::string folder;
	std::string path; // the copied module file; empty when copying failed
};

/** A plug-in instance from the shared module; null (with a failure added) on error. */
std::unique_ptr<kvhost::PluginInstance> createPlugin (const kvhost::PluginOptions& options = {});

struct ProcessSettings
{
	double sampleRate {44100.0};
	Steinberg::int32 symbolicSampleSize {Steinberg::Vst::kSample32};
	Steinberg::int32 maxSamples {256};
	bool negotiateStereo {true};
	bool activate {true};
};

/** The component alone (no controller), initialized, stereo negotiated, set up and
    active as the settings say. Parameter-change objects for both directions are ready. */
class ProcessorHost
{
public:
	explicit ProcessorHost (const ProcessSettings& settings = {});
	~ProcessorHost ();

	bool ok () const { return plugin != nullptr; }
	Steinberg::Vst::IComponent* component () const { return plugin->component (); }
	Steinberg::Vst::IAudioProcessor* processor () const { return plugin->processor (); }
	kvhost::PluginInstance& instance () const { return *plugin; }
	const ProcessSettings& settings () const { return config; }

	/** setupProcessing with the given rate and sample size (the rest from the settings). */
	Steinberg::tresult setup (double sampleRate, Steinberg::int32 symbolicSampleSize);
	Steinberg::tresult setActive (bool state) { return plugin->setActive (state); }

	/** getState as bytes (empty when getState fails). */
	std::vector<std::uint8_t> stateBytes () const;
	StateRecord state () const { return decodeState (stateBytes ()); }
	Steinberg::tresult setState (const std::vector<std::uint8_t>& bytes) const;

	/** Buffers matching the settings: stereo in and out. */
	std::unique_ptr<kvhost::ProcessBuffers> makeBuffers (bool inPlace = false) const;
	/** Runs one block of 'numSamples' through 'buffers' with no parameter changes attached
	    unless given. */
	Steinberg::tresult run (kvhost::ProcessBuffers& buffers, Steinberg::int32 numSamples,
	                        Steinberg::Vst::IParameterChanges* in = nullptr,
	                        Steinberg::Vst::IParameterChanges* out = nullptr);
	/** Sends one set of parameter changes in a block without buses (nothing else happens). */
	void sendParameters (Steinberg::Vst::IParameterChanges& changes);

private:
	ProcessSettings config;
	std::unique_ptr<kvhost::PluginInstance> plugin;
};

/** What the plug-in sent in one block: each queue's id with its points (offset, value). */
struct SentPoint
{
	Steinberg::Vst::ParamID id;
	Steinberg::int32 offset;
	Steinberg::Vst::ParamValue value;
	bool operator== (const SentPoint& o) const { return id == o.id && offset == o.offset && value == o.value; }
};
std::vector<SentPoint> sentPoints (const kvhost::ParameterChanges& changes);

/** A deterministic test signal: a sum of two sines per channel at the given peak,
    different on each channel, sample 'index' of channel 'ch'. */
double testSignal (int ch, long index, double peak);
/** Fills every input channel of the buffers with testSignal from sample 'start' on. */
void fillInputs (kvhost::ProcessBuffers& buffers, long start, double peak);

} // namespace kvtest
