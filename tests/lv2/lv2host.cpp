/*
 * Loads this build's LV2 bundle through lilv and gives the tests a world and a running instance of
 * the plug-in. Lv2World loads the system vocabularies and the bundle, then looks the plug-in up by
 * its URI, and keeps every URI node it hands out until it is destroyed. Lv2Instance instantiates
 * from that world and connects control ports to its own array, set to the defaults. Its run
 * reconnects the audio ports for each block, and destruction deactivates only an instance that was
 * activated.
 */
#include "lv2host.h"

#include "plugparamids.h"
#include "version.h"

namespace kvtest {

std::string lv2BundlePath () { return KV_LV2_BUNDLE_PATH; }

namespace {

void loadBundle (LilvWorld* world, std::string folder)
{
	// lilv loads a bundle from a folder URI that ends in a slash, so one is added; an empty folder
	// becomes "/".
	if (folder.empty () || folder.back () != '/')
		folder += '/';
	LilvNode* bundleUri = lilv_new_file_uri (world, nullptr, folder.c_str ());
	lilv_world_load_bundle (world, bundleUri);
	lilv_node_free (bundleUri);
}

} // namespace

Lv2World::Lv2World (const std::string& bundle) : w (lilv_world_new ())
{
	// LV2's vocabularies that the bundle uses, from the system's LV2 folder, and no plug-in
	// from there: an installed copy of this one must not stand in for the build's.
	for (const char* vocabulary : {"core.lv2", "units.lv2", "port-props.lv2", "presets.lv2"})
		loadBundle (w, std::string (KV_LV2_SYSTEM_DIR) + "/" + vocabulary);
	loadBundle (w, bundle);
	// Specifications and plug-in classes are loaded after every bundle, before the plug-in is
	// looked up; p stays null when the bundle does not describe the URI.
	lilv_world_load_specifications (w);
	lilv_world_load_plugin_classes (w);
	p = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (w), uri (KV_LV2_URI));
}

Lv2World::~Lv2World ()
{
	for (LilvNode* n : nodes)
		lilv_node_free (n);
	lilv_world_free (w);
}

const LilvNode* Lv2World::uri (const std::string& text)
{
	// Each call makes a new node, even for text already asked for; all of them are freed with the
	// world.
	nodes.push_back (lilv_new_uri (w, text.c_str ()));
	return nodes.back ();
}

Lv2Instance::Lv2Instance (const Lv2World& world, double sampleRate)
{
	if (!world.plugin ())
		return;
	instance = lilv_plugin_instantiate (world.plugin (), sampleRate, nullptr);
	if (!instance)
		return;
	// Only input parameters get their default; every other slot keeps the zero it was initialised
	// with.
	for (const auto& spec : Steinberg::Vst::kParamTable)
		if (kv::lv2::isInputParam (spec.id))
			controls[kv::lv2::portOfParam (spec.id)] = static_cast<float> (spec.defaultPlain);
	for (uint32_t port = 0; port <= kv::lv2::kLatencyPort; ++port)
		lilv_instance_connect_port (instance, port, &controls[port]);
	lilv_instance_connect_port (instance, kv::lv2::kTruePeakPort, &controls[kv::lv2::kTruePeakPort]);
}

Lv2Instance::~Lv2Instance ()
{
	if (!instance)
		return;
	// Deactivation comes before lilv_instance_free, and is skipped when activate never ran.
	deactivate ();
	lilv_instance_free (instance);
}

void Lv2Instance::activate ()
{
	lilv_instance_activate (instance);
	active = true;
}

void Lv2Instance::deactivate ()
{
	if (active)
		lilv_instance_deactivate (instance);
	active = false;
}

void Lv2Instance::run (const float* inL, const float* inR, float* outL, float* outR, uint32_t numFrames)
{
	using namespace kv::lv2;
	// Connecting on every block lets a caller pass the same buffer as input and output (in place);
	// the cast only drops const for lilv's signature.
	lilv_instance_connect_port (instance, kInLeftPort, const_cast<float*> (inL));
	lilv_instance_connect_port (instance, kInRightPort, const_cast<float*> (inR));
	lilv_instance_connect_port (instance, kOutLeftPort, outL);
	lilv_instance_connect_port (instance, kOutRightPort, outR);
	lilv_instance_run (instance, numFrames);
}

} // namespace kvtest
