// The LV2 bundle as a host reads it through lilv: the plug-in's URI, names,
// class and version, every port with its symbol, range, default, units and
// properties (symbols and indices are stored in hosts' projects), the latency
// port, the factory presets by name with their values; and the module itself:
// one export, no GUI library.
#include "lv2host.h"

#include "elfsymbols.h"
#include "factorypresets.h"
#include "version.h"

#include <lilv/lilv.h>
#include <lv2/core/lv2.h>
#include <lv2/presets/presets.h>
#include <lv2/urid/urid.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace kvtest {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;

// Namespace prefixes for lv2core, units and port-groups; the tests build full URIs by appending a
// local name, e.g. kLv2 + "InputPort" for the input port class.
const std::string kLv2 = "http://lv2plug.in/ns/lv2core#";
const std::string kUnits = "http://lv2plug.in/ns/extensions/units#";
const std::string kGroups = "http://lv2plug.in/ns/ext/port-groups#";

// Reads a borrowed node without freeing it; a null node gives "", so an absent value compares as
// an empty string rather than failing outright.
std::string text (const LilvNode* node) { return node ? lilv_node_as_string (node) : ""; }

/** Takes a node that the caller must free. */
std::string take (LilvNode* node)
{
	// Copied out before the free, because the string that lilv_node_as_string returns belongs to
	// the node.
	const std::string s = text (node);
	lilv_node_free (node);
	return s;
}

// Each test gets its own Lv2World; SetUp fails fatally when the plug-in is not found, so the tests
// can use world.plugin () without checking it for null.
class Lv2Bundle : public ::testing::Test
{
protected:
	void SetUp () override { ASSERT_NE (world.plugin (), nullptr) << "no plug-in " KV_LV2_URI " in " << lv2BundlePath (); }

	/** The object of (subject, predicate) in the world, as text. */
	std::string get (const LilvNode* subject, const std::string& predicate)
	{
		// With a null object, lilv_world_get returns a new node for the first matching object, or
		// null; take frees it, and "" means no such triple.
		return take (lilv_world_get (world.world (), subject, world.uri (predicate), nullptr));
	}

	// Callers here never free the nodes that world.uri returns, unlike the nodes they pass to
	// take.
	Lv2World world;
};

TEST_F (Lv2Bundle, PluginHasItsUriNamesClassAndVersion)
{
	const LilvPlugin* plugin = world.plugin ();
	EXPECT_TRUE (lilv_plugin_verify (plugin));
	// Compared against a literal rather than KV_LV2_URI, so a change to that macro fails here.
	EXPECT_EQ (text (lilv_plugin_get_uri (plugin)), "https://www.kelvorasoft.com/lv2/kv-tarvic");
	EXPECT_EQ (take (lilv_plugin_get_name (plugin)), "kv Tarvic");
	EXPECT_EQ (text (lilv_plugin_class_get_uri (lilv_plugin_get_class (plugin))), kLv2 + "LimiterPlugin");
	EXPECT_EQ (take (lilv_plugin_get_author_name (plugin)), KV_COMPANY_NAME);
	EXPECT_EQ (take (lilv_plugin_get_author_homepage (plugin)), KV_COMPANY_WEB);
	// This node is the plug-in's own and is not freed, unlike the nodes returned by
	// lilv_plugin_get_name and the others passed to take.
	const LilvNode* uri = lilv_plugin_get_uri (plugin);
	// 0.0 at the first release; the port true_peak raised the minor version (even: a release).
	EXPECT_EQ (get (uri, kLv2 + "minorVersion"), "2");
	EXPECT_EQ (get (uri, kLv2 + "microVersion"), "0");
	// The library must be KV_Tarvic.so in this bundle, as an absolute file URI with no host part.
	EXPECT_EQ (text (lilv_plugin_get_library_uri (plugin)),
	           take (lilv_new_file_uri (world.world (), nullptr, (lv2BundlePath () + "/KV_Tarvic.so").c_str ())));
	// Nothing that a headless host could not give: no required feature, no extension data.
	LilvNodes* required = lilv_plugin_get_required_features (plugin);
	EXPECT_EQ (lilv_nodes_size (required), 0u);
	lilv_nodes_free (required);
	LilvNodes* extensions = lilv_plugin_get_extension_data (plugin);
	EXPECT_EQ (lilv_nodes_size (extensions), 0u);
	lilv_nodes_free (extensions);
}

// One row per port, in port-index order; the row's position is the index that is checked.
struct ExpectedPort
{
	const char* symbol;
	const char* name;
	bool input;
	bool audio;
	double min, max, def; // NAN: none declared
	const char* unit;     // "": none
	std::vector<const char*> properties; // under http://lv2plug.in/ns/
	const char* group = "";               // after the plug-in's URI; "": none
	const char* channel = "";             // the designation in the port-groups vocabulary
};

// What hosts store and show: never to change once released.
const ExpectedPort kPorts[] = {
	{"release", "Release", true, false, 50, 5000, 500, "ms", {"ext/port-props#logarithmic"}},
	{"peak_ceiling", "Peak Ceiling", true, false, -12, 0, -6, "db", {}},
	{"gain", "Gain", true, false, -20, 20, 0, "db", {}},
	{"soft_knee", "Soft Knee", true, false, 0, 1, 0, "", {"lv2core#toggled"}},
	{"look_ahead", "Look Ahead", true, false, 0, 1, 0, "", {"lv2core#toggled"}},
	{"vu_in", "VuIn", false, false, 0, 1, NAN, "", {}},
	{"vu_out", "VuOut", false, false, 0, 1, NAN, "", {}},
	{"over_in", "OverIn", false, false, 0, 1, NAN, "", {"lv2core#toggled"}},
	{"over_out", "OverOut", false, false, 0, 1, NAN, "", {"lv2core#toggled"}},
	{"above", "Above", false, false, 0, 1, NAN, "", {"lv2core#toggled"}},
	{"bypass", "Bypass", true, false, 0, 1, 0, "", {"lv2core#toggled"}},
	{"latency", "Latency", false, false, 0, 49999, NAN, "frame", {"lv2core#reportsLatency", "lv2core#integer"}},
	{"in_left", "Left In", true, true, NAN, NAN, NAN, "", {}, "#stereo_in", "left"},
	{"in_right", "Right In", true, true, NAN, NAN, NAN, "", {}, "#stereo_in", "right"},
	{"out_left", "Left Out", false, true, NAN, NAN, NAN, "", {}, "#stereo_out", "left"},
	{"out_right", "Right Out", false, true, NAN, NAN, NAN, "", {}, "#stereo_out", "right"},
	// Added later, after the last port, so that every port above kept its index.
	{"true_peak", "True Peak", true, false, 0, 1, 0, "", {"lv2core#toggled", "lv2core#connectionOptional"}},
};

TEST_F (Lv2Bundle, PortsHaveTheirIndicesSymbolsRangesUnitsAndProperties)
{
	const LilvPlugin* plugin = world.plugin ();
	// Fatal, so the per-index loop below never compares rows with ports that the plug-in lacks, or
	// leaves ports unchecked.
	ASSERT_EQ (lilv_plugin_get_num_ports (plugin), std::size (kPorts));
	const LilvNode* inputClass = world.uri (kLv2 + "InputPort");
	const LilvNode* outputClass = world.uri (kLv2 + "OutputPort");
	const LilvNode* audioClass = world.uri (kLv2 + "AudioPort");
	const LilvNode* controlClass = world.uri (kLv2 + "ControlPort");
	const LilvNode* unit = world.uri (kUnits + "unit");
	const LilvNode* propertyPredicate = world.uri (kLv2 + "portProperty");
	// Audio and control ports only: lv2apply and PipeWire's filter-chain run nothing else.
	EXPECT_EQ (lilv_plugin_get_num_ports_of_class (plugin, audioClass, nullptr) +
	               lilv_plugin_get_num_ports_of_class (plugin, controlClass, nullptr),
	           std::size (kPorts));

	// i serves as both the port index and the row in kPorts, so reordering the table breaks this
	// test, as reordering the ports would break hosts.
	for (uint32_t i = 0; i < std::size (kPorts); ++i)
	{
		const ExpectedPort& e = kPorts[i];
		SCOPED_TRACE (e.symbol);
		const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
		ASSERT_NE (port, nullptr);
		EXPECT_EQ (text (lilv_port_get_symbol (plugin, port)), e.symbol);
		EXPECT_EQ (take (lilv_port_get_name (plugin, port)), e.name);
		EXPECT_TRUE (lilv_port_is_a (plugin, port, e.input ? inputClass : outputClass));
		EXPECT_TRUE (lilv_port_is_a (plugin, port, e.audio ? audioClass : controlClass));
		// Also rules out a port typed as both input and output.
		EXPECT_FALSE (lilv_port_is_a (plugin, port, e.input ? outputClass : inputClass));

		LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
		// Each of the three nodes comes back owned by the caller, or null when the value is not
		// declared.
		lilv_port_get_range (plugin, port, &def, &min, &max);
		// Converts and frees in one step; a null node becomes NaN, which matches the NAN fields in
		// the table.
		auto value = [] (LilvNode* n) {
			const double v = n ? lilv_node_as_float (n) : NAN;
			lilv_node_free (n);
			return v;
		};
		const double d = value (def), lo = value (min), hi = value (max);
		// NaN never equals itself, so an absent value is checked with isnan; present values must
		// match exactly, e.g. the release default must read 500.
		EXPECT_TRUE (std::isnan (e.def) ? std::isnan (d) : d == e.def) << "default " << d;
		EXPECT_TRUE (std::isnan (e.min) ? std::isnan (lo) : lo == e.min) << "minimum " << lo;
		EXPECT_TRUE (std::isnan (e.max) ? std::isnan (hi) : hi == e.max) << "maximum " << hi;

		LilvNodes* units = lilv_port_get_value (plugin, port, unit);
		// Only the first unit is compared; "db" becomes kUnits + "db", and "" expects no unit at
		// all.
		EXPECT_EQ (units ? text (lilv_nodes_get_first (units)) : "", *e.unit ? kUnits + e.unit : "");
		lilv_nodes_free (units);

		std::vector<std::string> properties, expected;
		LilvNodes* declared = lilv_port_get_value (plugin, port, propertyPredicate);
		LILV_FOREACH (nodes, it, declared)
			properties.push_back (text (lilv_nodes_get (declared, it)));
		lilv_nodes_free (declared);
		for (const char* p : e.properties)
			expected.push_back (std::string ("http://lv2plug.in/ns/") + p);
		EXPECT_THAT (properties, UnorderedElementsAreArray (expected));

		// Stereo pairs: the group of the port and its channel in it.
		LilvNodes* groups = lilv_port_get_value (plugin, port, world.uri (kGroups + "group"));
		// Groups are written relative to the plug-in's URI: "#stereo_in" is expected as KV_LV2_URI
		// + "#stereo_in"; control ports must have no group.
		EXPECT_EQ (groups ? text (lilv_nodes_get_first (groups)) : "", *e.group ? KV_LV2_URI + std::string (e.group) : "");
		lilv_nodes_free (groups);
		LilvNodes* designations = lilv_port_get_value (plugin, port, world.uri (kLv2 + "designation"));
		// Only rows that name a channel have their designation checked, e.g. "left" must be
		// kGroups + "left"; other ports' designations go unchecked.
		if (*e.channel)
		{
			EXPECT_EQ (designations ? text (lilv_nodes_get_first (designations)) : "", kGroups + e.channel);
		}
		lilv_nodes_free (designations);
	}
}

TEST_F (Lv2Bundle, AudioPortsAreTheStereoMainInputAndOutputGroups)
{
	const std::string rdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
	const struct
	{
		const char* role;
		const char* uri;
		const char* symbol;
		const char* label;
		const char* direction;
	} groups[] = {{"mainInput", KV_LV2_URI "#stereo_in", "stereo_in", "Stereo In", "InputGroup"},
	              {"mainOutput", KV_LV2_URI "#stereo_out", "stereo_out", "Stereo Out", "OutputGroup"}};
	for (const auto& g : groups)
	{
		SCOPED_TRACE (g.uri);
		// As hosts ask it (which loads the plug-in's data), then the group's own triples.
		LilvNodes* role = lilv_plugin_get_value (world.plugin (), world.uri (kGroups + g.role));
		EXPECT_EQ (role ? text (lilv_nodes_get_first (role)) : "", g.uri);
		lilv_nodes_free (role);
		const LilvNode* group = world.uri (g.uri);
		EXPECT_EQ (get (group, kLv2 + "symbol"), g.symbol);
		EXPECT_EQ (get (group, "http://www.w3.org/2000/01/rdf-schema#label"), g.label);
		// Each group must be typed both as a stereo group and by its direction, input or output.
		for (const std::string& type : {kGroups + "StereoGroup", kGroups + g.direction})
			EXPECT_TRUE (lilv_world_ask (world.world (), group, world.uri (rdfType), world.uri (type))) << type;
	}
}

TEST_F (Lv2Bundle, LatencyPortIsDesignated)
{
	const LilvPlugin* plugin = world.plugin ();
	EXPECT_TRUE (lilv_plugin_has_latency (plugin));
	// Together with the port table, where "latency" is row 11, this passes only if kLatencyPort is
	// 11.
	EXPECT_EQ (lilv_plugin_get_latency_port_index (plugin), kv::lv2::kLatencyPort);
	// The port with the lv2:latency designation among the output ports must be the same port.
	const LilvPort* byDesignation = lilv_plugin_get_port_by_designation (plugin, world.uri (kLv2 + "OutputPort"),
	                                                                     world.uri (kLv2 + "latency"));
	ASSERT_NE (byDesignation, nullptr);
	EXPECT_EQ (lilv_port_get_index (plugin, byDesignation), kv::lv2::kLatencyPort);
}

/** The host side of URID mapping, as lilv's state functions need it. */
struct UridMap
{
	// uris[i] has URID i + 1, so 0 is never handed out; LV2 reserves 0 to mean no URID.
	std::vector<std::string> uris;
	// The handle is this, so a UridMap must stay in place while lilv uses map. The search is
	// linear: the first URI gets 1, a repeated URI gets its earlier ID back, and a new one is
	// appended and gets the new size, e.g. 2 for the second distinct URI.
	LV2_URID_Map map {this, [] (LV2_URID_Map_Handle h, const char* uri) -> LV2_URID {
		                  auto& list = static_cast<UridMap*> (h)->uris;
		                  for (size_t i = 0; i < list.size (); ++i)
			                  if (list[i] == uri)
				                  return static_cast<LV2_URID> (i + 1);
		                  list.push_back (uri);
		                  return static_cast<LV2_URID> (list.size ());
	                  }};
};

TEST_F (Lv2Bundle, FactoryPresetsAreListedByNameWithTheTablesSettings)
{
	// Every resource of type preset that is related to the plug-in, as lilv finds them.
	LilvNodes* presets = lilv_plugin_get_related (world.plugin (), world.uri (LV2_PRESETS__Preset));
	ASSERT_NE (presets, nullptr);
	// One map for all presets, so every state shares a single URID numbering.
	UridMap urids;
	std::vector<std::string> labels;
	std::map<std::string, std::map<std::string, float>> settings;
	LILV_FOREACH (nodes, it, presets)
	{
		const LilvNode* preset = lilv_nodes_get (presets, it);
		// As hosts list them: the resource loaded, then its label.
		lilv_world_load_resource (world.world (), preset);
		const std::string label = get (preset, "http://www.w3.org/2000/01/rdf-schema#label");
		labels.push_back (label);
		LilvState* state = lilv_state_new_from_world (world.world (), &urids.map, preset);
		ASSERT_NE (state, nullptr) << label;
		EXPECT_EQ (std::string (lilv_state_get_label (state)), label);
		// Port values are passed back through the callback; only float-sized values are kept,
		// under the port's symbol, in the map that settings[label] creates on first use.
		lilv_state_emit_port_values (
		    state,
		    [] (const char* symbol, void* user, const void* value, uint32_t size, uint32_t) {
			    if (size == sizeof (float))
				    (*static_cast<std::map<std::string, float>*> (user))[symbol] = *static_cast<const float*> (value);
		    },
		    &settings[label]);
		lilv_state_free (state);
	}
	lilv_nodes_free (presets);

	std::vector<std::string> names;
	for (const auto& p : kvpreset::kFactoryPresets)
	{
		names.push_back (p.name);
		SCOPED_TRACE (p.name);
		// The exact map equality means a preset must set these seven ports and no others: no
		// meters and no latency. Booleans must be stored as 0 or 1.
		const std::map<std::string, float> expected = {
			{"release", static_cast<float> (p.releaseMs)}, {"peak_ceiling", static_cast<float> (p.ceilingDb)},
			{"gain", static_cast<float> (p.gainDb)},       {"soft_knee", p.softKnee ? 1.0f : 0.0f},
			{"look_ahead", p.lookAhead ? 1.0f : 0.0f},     {"bypass", p.bypass ? 1.0f : 0.0f},
			{"true_peak", p.truePeak ? 1.0f : 0.0f}};
		// operator[] inserts an empty map for a name that no preset had as its label, so a missing
		// preset fails here as well as below.
		EXPECT_EQ (settings[p.name], expected);
	}
	// The labels are compared as a multiset: a duplicated label fails, even though its settings
	// would have merged into one map entry.
	EXPECT_THAT (labels, UnorderedElementsAreArray (names));
}

TEST (Lv2Module, ExportsOnlyItsDescriptorAndLinksNoGuiLibrary)
{
	const std::string module = lv2BundlePath () + "/KV_Tarvic.so";
	std::string error;
	const auto symbols = readDynamicSymbols (module, error);
	ASSERT_TRUE (error.empty ()) << error;
	// Exactly one dynamic export; any other visible symbol fails.
	EXPECT_THAT (exportedNames (symbols), ElementsAre ("lv2_descriptor"));
	const auto needed = readNeededLibraries (module, error);
	ASSERT_TRUE (error.empty ()) << error;
	// Guards against an empty list letting the loop below pass without checking anything.
	ASSERT_FALSE (needed.empty ());
	// rfind (gui, 0) is a prefix test: it is npos unless the library name starts with gui, e.g.
	// "libX11.so.6" starts with "libX".
	for (const std::string& library : needed)
		for (const char* gui : {"libX", "libxcb", "libcairo", "libpixman", "libfontconfig", "libfreetype", "libexpat",
		                        "libxkbcommon", "libgtk", "libQt"})
			EXPECT_EQ (library.rfind (gui, 0), std::string::npos) << library;
}

TEST (Lv2UiModule, ExportsOnlyItsDescriptor)
{
	std::string error;
	// Only the exports of the UI module are checked; the libraries it needs may include GUI ones.
	const auto symbols = readDynamicSymbols (lv2BundlePath () + "/KV_Tarvic_ui.so", error);
	ASSERT_TRUE (error.empty ()) << error;
	EXPECT_THAT (exportedNames (symbols), ElementsAre ("lv2ui_descriptor"));
}

} // namespace
} // namespace kvtest
