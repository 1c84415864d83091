// Writes the Turtle files of the LV2 bundle at build time, from the tables that
// the VST 3 module is built from:
//
//   kv-lv2ttl FOLDER BINARY [--see-also FILE]...
//
//   manifest.ttl   the plug-in (its URI, BINARY, the description) and the presets
//   KV_Tarvic.ttl  the description: names, version, class, and every port with its
//                  range, default, units and properties, from the parameter table
//   presets.ttl    the factory presets of tools/factorypresets, in plain units
//
// Each --see-also FILE is named in the manifest as further data of the plug-in (a UI
// module's description goes there). The files depend on nothing of the machine, so every
// build writes the same bytes; a file whose bytes have not changed keeps its date.
#include "lv2ports.h"

#include "factorypresets.h"
#include "limiterengine.h"
#include "plugparamids.h"
#include "version.h"
#include "writeifchanged.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace Steinberg::Vst;
using namespace kv::lv2;

const char* const kDescriptionFile = "KV_Tarvic.ttl";
const char* const kPresetsFile = "presets.ttl";

const char* const kPrefixes = "@prefix doap:   <http://usefulinc.com/ns/doap#> .\n"
                              "@prefix foaf:   <http://xmlns.com/foaf/0.1/> .\n"
                              "@prefix lv2:    <http://lv2plug.in/ns/lv2core#> .\n"
                              "@prefix pg:     <http://lv2plug.in/ns/ext/port-groups#> .\n"
                              "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
                              "@prefix pset:   <http://lv2plug.in/ns/ext/presets#> .\n"
                              "@prefix rdfs:   <http://www.w3.org/2000/01/rdf-schema#> .\n"
                              "@prefix units:  <http://lv2plug.in/ns/extensions/units#> .\n";

/** A string literal. */
std::string quoted (const std::string& text)
{
	std::string out = "\"";
	for (char c : text)
	{
		if (c == '"' || c == '\\')
			out += '\\';
		if (c == '\n')
			out += "\\n";
		else
			out += c;
	}
	return out + "\"";
}

/** A number as Turtle reads it back exactly: the shortest digits that give the same
    double, always with a decimal point or an exponent. */
std::string number (double v)
{
	char text[40];
	if (v == std::trunc (v) && std::fabs (v) < 1e15)
	{
		std::snprintf (text, sizeof text, "%.1f", v);
		return text;
	}
	for (int digits = 1; digits <= 17; ++digits)
	{
		std::snprintf (text, sizeof text, "%.*g", digits, v);
		if (std::strtod (text, nullptr) == v)
			break;
	}
	std::string s = text;
	if (s.find_first_of (".e") == std::string::npos)
		s += ".0";
	return s;
}

/** The parameter table's texts, which are ASCII. */
std::string ascii (const Steinberg::char16* text)
{
	std::string out;
	for (; *text; ++text)
	{
		if (*text >= 0x80)
		{
			std::fprintf (stderr, "kv-lv2ttl: a text of the parameter table is not ASCII\n");
			std::exit (1);
		}
		out += static_cast<char> (*text);
	}
	return out;
}

std::string presetUri (const char* name)
{
	std::string slug;
	for (const char* c = name; *c; ++c)
	{
		if ((*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9'))
			slug += *c;
		else if (*c >= 'A' && *c <= 'Z')
			slug += static_cast<char> (*c - 'A' + 'a');
		else if (!slug.empty () && slug.back () != '-')
			slug += '-';
	}
	return std::string (KV_LV2_URI) + "/presets/" + slug;
}

/** The stereo pairs of audio ports as groups: hosts that build one stream of several
    channels from a plug-in's ports (GStreamer's lv2 element) take each group as one stereo
    pad, and the designations tell them which port is which channel. */
struct AudioGroup
{
	const char* fragment; // after the plug-in's URI
	const char* symbol;
	const char* label;
	const char* type;      // pg:InputGroup or pg:OutputGroup
	const char* mainRole;  // the plug-in's pg:mainInput or pg:mainOutput
	const char* portTypes; // of its ports
	const FixedPort (&ports)[2];
};

const AudioGroup kAudioGroups[] = {
	{"#stereo_in", "stereo_in", "Stereo In", "pg:InputGroup", "pg:mainInput", "lv2:InputPort , lv2:AudioPort",
	 kAudioInputs},
	{"#stereo_out", "stereo_out", "Stereo Out", "pg:OutputGroup", "pg:mainOutput", "lv2:OutputPort , lv2:AudioPort",
	 kAudioOutputs},
};

/** The channel designations of a group's ports, in the order of its ports. */
const char* const kChannelDesignations[2] = {"pg:left", "pg:right"};

std::string groupUri (const AudioGroup& group) { return "<" + std::string (KV_LV2_URI) + group.fragment + ">"; }

/** The lines of one port, without the brackets. */
class Port
{
public:
	Port (const char* types, uint32_t index, const std::string& symbol, const std::string& name)
	{
		add ("a " + std::string (types));
		add ("lv2:index " + std::to_string (index));
		add ("lv2:symbol " + quoted (symbol));
		add ("lv2:name " + quoted (name));
	}
	Port& add (const std::string& line)
	{
		lines.push_back (line);
		return *this;
	}
	Port& range (double min, double max)
	{
		return add ("lv2:minimum " + number (min)).add ("lv2:maximum " + number (max));
	}
	std::string text () const
	{
		std::string s = "[\n";
		for (size_t i = 0; i < lines.size (); ++i)
			s += "\t\t" + lines[i] + (i + 1 < lines.size () ? " ;\n" : "\n");
		return s + "\t]";
	}

private:
	std::vector<std::string> lines;
};

Port parameterPort (const ParamSpec& spec)
{
	const bool input = isInputParam (spec.id);
	Port port (input ? "lv2:InputPort , lv2:ControlPort" : "lv2:OutputPort , lv2:ControlPort", portOfParam (spec.id),
	           kParamSymbols[spec.id], ascii (spec.title));
	if (input)
		port.add ("lv2:default " + number (spec.defaultPlain));
	port.range (spec.minPlain, spec.maxPlain);
	if (spec.kind == ParamKind::kToggle)
		port.add (isOptionalParamPort (spec.id) ? "lv2:portProperty lv2:toggled , lv2:connectionOptional"
		                                         : "lv2:portProperty lv2:toggled");
	else if (!input)
		// The meters: a position on a scale of -60 to 0 dB, not a level in dB.
		port.add ("rdfs:comment " + quoted ("Level on a scale of -60 dB (0.0) to 0 dB (1.0): dB / 60 + 1"));
	else
	{
		if (spec.kind == ParamKind::kExpRange)
			port.add ("lv2:portProperty pprops:logarithmic");
		const std::string units = ascii (spec.units);
		port.add ("units:unit " + std::string (units == "ms" ? "units:ms" : "units:db"));
	}
	if (spec.id == kTruePeakId)
		port.add ("rdfs:comment " + quoted ("On: the ceiling holds the true peak (between samples), not only the samples"));
	return port;
}

std::string description ()
{
	std::ostringstream s;
	s << kPrefixes << "\n<" << KV_LV2_URI << ">\n"
	  << "\ta lv2:Plugin , lv2:LimiterPlugin , doap:Project ;\n"
	  << "\tdoap:name " << quoted (KV_PLUGIN_NAME) << " ;\n"
	  << "\tdoap:maintainer [\n"
	  << "\t\ta foaf:Organization ;\n"
	  << "\t\tfoaf:name " << quoted (KV_COMPANY_NAME) << " ;\n"
	  << "\t\tfoaf:homepage <" << KV_COMPANY_WEB << "> ;\n"
	  << "\t\tfoaf:mbox <" << KV_COMPANY_EMAIL << ">\n"
	  << "\t] ;\n"
	  << "\tlv2:minorVersion " << kLv2MinorVersion << " ;\n"
	  << "\tlv2:microVersion " << kLv2MicroVersion << " ;\n"
	  << "\trdfs:comment "
	  << quoted ("A stereo look-ahead peak limiter: a gain of -20 to +20 dB, peaks held under a ceiling of -12 to "
	             "0 dB, a release of 50 to 5000 ms, a hard or soft knee and a 5 ms look-ahead. Version " KV_VERSION_STR
	             ".")
	  << " ;\n"
	  << "\tlv2:optionalFeature lv2:hardRTCapable ;\n";
	for (const AudioGroup& group : kAudioGroups)
		s << "\t" << group.mainRole << " " << groupUri (group) << " ;\n";

	std::vector<Port> ports;
	for (const ParamSpec& spec : kParamTable)
		if (portOfParam (spec.id) < kLatencyPort)
			ports.push_back (parameterPort (spec));
	// The latency's range: from none to the delay at the highest rate that the plug-in takes.
	const int32_t maxLatency = kv::timeToSamples (kv::LimiterEngine::kDelayTimeMs, kv::LimiterEngine::kMaxSampleRate) - 1;
	ports.push_back (Port ("lv2:OutputPort , lv2:ControlPort", kLatency.index, kLatency.symbol, kLatency.name)
	                     .range (0.0, maxLatency)
	                     .add ("lv2:designation lv2:latency")
	                     .add ("lv2:portProperty lv2:reportsLatency , lv2:integer")
	                     .add ("units:unit units:frame"));
	for (const AudioGroup& group : kAudioGroups)
		for (size_t channel = 0; channel < 2; ++channel)
		{
			const FixedPort& p = group.ports[channel];
			ports.push_back (Port (group.portTypes, p.index, p.symbol, p.name)
			                     .add ("pg:group " + groupUri (group))
			                     .add ("lv2:designation " + std::string (kChannelDesignations[channel])));
		}
	// Parameters that came later, after the last port of the first release.
	for (const ParamSpec& spec : kParamTable)
		if (portOfParam (spec.id) > kLatencyPort)
			ports.push_back (parameterPort (spec));

	s << "\tlv2:port ";
	for (size_t i = 0; i < ports.size (); ++i)
		s << ports[i].text () << (i + 1 < ports.size () ? " , " : " .\n");

	for (const AudioGroup& group : kAudioGroups)
		s << "\n" << groupUri (group) << "\n"
		  << "\ta pg:StereoGroup , " << group.type << " ;\n"
		  << "\tlv2:symbol " << quoted (group.symbol) << " ;\n"
		  << "\trdfs:label " << quoted (group.label) << " .\n";
	return s.str ();
}

std::string presets ()
{
	std::ostringstream s;
	s << kPrefixes;
	for (const auto& preset : kvpreset::kFactoryPresets)
	{
		const std::pair<ParamID, double> values[] = {{kReleaseId, preset.releaseMs},
		                                             {kPeakCeilingId, preset.ceilingDb},
		                                             {kGainId, preset.gainDb},
		                                             {kSoftKneeId, preset.softKnee ? 1.0 : 0.0},
		                                             {kLookAheadId, preset.lookAhead ? 1.0 : 0.0},
		                                             {kBypassId, preset.bypass ? 1.0 : 0.0},
		                                             {kTruePeakId, preset.truePeak ? 1.0 : 0.0}};
		s << "\n<" << presetUri (preset.name) << ">\n"
		  << "\ta pset:Preset ;\n"
		  << "\tlv2:appliesTo <" << KV_LV2_URI << "> ;\n"
		  << "\trdfs:label " << quoted (preset.name) << " ;\n"
		  << "\trdfs:comment " << quoted (preset.description) << " ;\n"
		  << "\tlv2:port ";
		for (size_t i = 0; i < std::size (values); ++i)
			s << "[\n\t\tlv2:symbol " << quoted (kParamSymbols[values[i].first]) << " ;\n\t\tpset:value "
			  << number (values[i].second) << "\n\t]" << (i + 1 < std::size (values) ? " , " : " .\n");
	}
	return s.str ();
}

std::string manifest (const std::string& binary, const std::vector<std::string>& seeAlso)
{
	std::ostringstream s;
	s << kPrefixes << "\n<" << KV_LV2_URI << ">\n"
	  << "\ta lv2:Plugin ;\n"
	  << "\tlv2:binary <" << binary << "> ;\n"
	  << "\trdfs:seeAlso <" << kDescriptionFile << ">";
	for (const std::string& file : seeAlso)
		s << " , <" << file << ">";
	s << " .\n";
	for (const auto& preset : kvpreset::kFactoryPresets)
		s << "\n<" << presetUri (preset.name) << ">\n"
		  << "\ta pset:Preset ;\n"
		  << "\tlv2:appliesTo <" << KV_LV2_URI << "> ;\n"
		  << "\trdfs:label " << quoted (preset.name) << " ;\n"
		  << "\trdfs:seeAlso <" << kPresetsFile << "> .\n";
	return s.str ();
}

} // namespace

int main (int argc, char** argv)
{
	std::vector<std::string> seeAlso;
	for (int i = 3; i + 1 < argc && std::strcmp (argv[i], "--see-also") == 0; i += 2)
		seeAlso.push_back (argv[i + 1]);
	if (argc < 3 || argc != 3 + 2 * static_cast<int> (seeAlso.size ()))
	{
		std::fprintf (stderr, "usage: kv-lv2ttl FOLDER BINARY [--see-also FILE]...\n");
		return 2;
	}
	const std::string folder = argv[1];
	const std::pair<const char*, std::string> files[] = {{"manifest.ttl", manifest (argv[2], seeAlso)},
	                                                     {kDescriptionFile, description ()},
	                                                     {kPresetsFile, presets ()}};
	for (const auto& file : files)
	{
		const std::string path = folder + "/" + file.first;
		if (!kvbuild::writeIfChanged (path, file.second.data (), file.second.size ()))
		{
			std::fprintf (stderr, "kv-lv2ttl: cannot write %s: %s\n", path.c_str (), std::strerror (errno));
			return 1;
		}
	}
	return 0;
}
