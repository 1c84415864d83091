// The audio component: one stereo input and one stereo output, 32- and
// 64-bit samples, the stored settings (the six and True Peak), silence and bypass handled here,
// everything else by the limiter engine and the level meters.
#pragma once

#include "processorcore.h"

#include "public.sdk/source/vst/vstaudioeffect.h"

namespace Steinberg {
namespace Vst {

class PlugProcessor : public AudioEffect
{
public:
	PlugProcessor ();

	static FUnknown* createInstance (void* /*context*/);

	//---from IPluginBase------
	tresult PLUGIN_API initialize (FUnknown* context) SMTG_OVERRIDE;

	//---from IComponent-------
	tresult PLUGIN_API setActive (TBool state) SMTG_OVERRIDE;
	tresult PLUGIN_API setState (IBStream* state) SMTG_OVERRIDE;
	tresult PLUGIN_API getState (IBStream* state) SMTG_OVERRIDE;

	//---from IAudioProcessor--
	tresult PLUGIN_API setBusArrangements (SpeakerArrangement* inputs, int32 numIns,
	                                       SpeakerArrangement* outputs, int32 numOuts) SMTG_OVERRIDE;
	tresult PLUGIN_API canProcessSampleSize (int32 symbolicSampleSize) SMTG_OVERRIDE;
	uint32 PLUGIN_API getLatencySamples () SMTG_OVERRIDE;
	tresult PLUGIN_API setupProcessing (ProcessSetup& setup) SMTG_OVERRIDE;
	tresult PLUGIN_API process (ProcessData& data) SMTG_OVERRIDE;

protected:
	/** Derives the limiter's settings from the stored values. */
	void applyParameters ();
	/** Runs the limiter over channels 0 and 1 and updates the meters. */
	template <typename Sample>
	void processBlock (Sample** inputs, Sample** outputs, int32 numSamples);
	/** The five reported meter values drop to zero; their last-sent copies stay. */
	void clearMeterValues ();
	/** Reports the meter values that changed since the previous block. */
	void sendOutputParameters (IParameterChanges* outputChanges);

private:
	void readParameterChanges (IParameterChanges& changes);

	kv::ProcessorCore core;
};

} // namespace Vst
} // namespace Steinberg
