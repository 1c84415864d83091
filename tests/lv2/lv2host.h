// The LV2 bundle of this build, loaded through lilv as a host loads it: a
// world that holds LV2's vocabularies and the bundle, and instances with
// their control ports connected and the audio ports connected per block.
#pragma once

#include "lv2ports.h"

#include <lilv/lilv.h>

#include <memory>
#include <string>
#include <vector>

namespace kvtest {

/** The bundle folder of this build. */
std::string lv2BundlePath ();

/** A lilv world with LV2's vocabularies and one bundle (by default this build's). */
class Lv2World
{
public:
	explicit Lv2World (const std::string& bundle = lv2BundlePath ());
	~Lv2World ();
	Lv2World (const Lv2World&) = delete;
	Lv2World& operator= (const Lv2World&) = delete;

	LilvWorld* world () const { return w; }
	/** The plug-in of the URI in version.h; null when the bundle does not describe it. */
	const LilvPlugin* plugin () const { return p; }

	/** A URI node that lives as long as the world. */
	const LilvNode* uri (const std::string& text);

private:
	LilvWorld* w {nullptr};
	const LilvPlugin* p {nullptr};
	std::vector<LilvNode*> nodes;
};

/** One instance of the plug-in. Every control port is connected to a value of its own
    (the settings start at their defaults); audio ports are connected by run. */
class Lv2Instance
{
public:
	Lv2Instance (const Lv2World& world, double sampleRate);
	~Lv2Instance ();
	Lv2Instance (const Lv2Instance&) = delete;
	Lv2Instance& operator= (const Lv2Instance&) = delete;

	/** False when instantiate refused (or the plug-in was not found). */
	bool ok () const { return instance != nullptr; }

	void activate ();
	void deactivate ();

	/** The value of a control port (kv::lv2::portOfParam of a parameter, or kLatencyPort). */
	float& control (uint32_t port) { return controls[port]; }

	/** Connects the audio ports to these buffers and runs numFrames. */
	void run (const float* inL, const float* inR, float* outL, float* outR, uint32_t numFrames);

	LilvInstance* lilvInstance () const { return instance; }

private:
	LilvInstance* instance {nullptr};
	bool active {false};
	float controls[kv::lv2::kNumPorts] {};
};

} // namespace kvtest
