// The Effect of the renderer as a VST 3 plug-in loaded through kvhost: the
// component and its edit controller from the bundle's factory, stereo
// buses, offline processing, parameter changes in and out.
#pragma once

#include "effect.h"

#include "kvhost/module.h"
#include "kvhost/parameterchanges.h"
#include "kvhost/plugin.h"
#include "kvhost/processbuffers.h"

#include <memory>
#include <string>

namespace kvrender {

class Vst3Effect : public Effect
{
public:
	/** Loads the bundle and creates component and controller. Null, with 'error'. */
	static std::unique_ptr<Vst3Effect> load (const std::string& bundle, std::string& error);
	~Vst3Effect () override;

	std::string name () const override { return displayName; }
	bool paramInfo (ParamId id, ParamInfo& info) const override;
	double plainToNormalized (ParamId id, double plain) const override;
	double normalizedToPlain (ParamId id, double normalized) const override;
	bool canProcess64 () const override;

	bool start (double sampleRate, int maxBlock, bool use64, std::string& error) override;
	int latencySamples () const override { return latency; }
	int outputDelay (bool bypassed) const override;

	void setParameter (ParamId id, double normalized) override;
	void* inputChannel (int channel) override;
	const void* outputChannel (int channel) const override;
	bool process (int numSamples) override;
	int receivedCount () const override { return numReceived; }
	ReceivedValue received (int index) const override { return receivedValues[index]; }
	void stop () override;
	bool renew (std::string& error) override;

	std::string classId () const override { return componentClassId; }
	bool saveState (std::vector<std::uint8_t>& state, std::string& error) override;
	bool loadState (const std::vector<std::uint8_t>& state, std::string& error) override;
	double parameterValue (ParamId id) const override;

private:
	Vst3Effect ();

	static constexpr int kMaxQueues = 32;
	static constexpr int kMaxPoints = 8;

	std::shared_ptr<kvhost::Module> module;
	std::unique_ptr<kvhost::PluginInstance> plugin;
	std::unique_ptr<kvhost::ProcessBuffers> buffers;
	kvhost::ParameterChanges inputChanges {kMaxQueues, kMaxPoints};
	kvhost::ParameterChanges outputChanges {kMaxQueues, kMaxPoints};
	ReceivedValue receivedValues[kMaxQueues];
	int numReceived {0};
	int latency {0};
	bool started {false};
	std::string displayName;
	std::string componentClassId;
};

} // namespace kvrender
