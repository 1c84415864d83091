// Writes the UI module's Turtle file at build time, from the port table:
//
//   kv-lv2uittl FOLDER FILE BINARY
//
// FILE names the plug-in's UI (an X11 UI in BINARY) and asks the host to send the meters'
// and lamps' output ports to it. The manifest names FILE as further data of the plug-in.
#include "lv2ports.h"

#include "plugparamids.h"
#include "version.h"
#include "writeifchanged.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

namespace {

using namespace Steinberg::Vst;

std::string uiTurtle (const std::string& binary)
{
	const std::string plugin = "<" KV_LV2_URI ">";
	const std::string ui = "<" KV_LV2_URI "#ui>";
	std::ostringstream s;
	s << "@prefix lv2:    <http://lv2plug.in/ns/lv2core#> .\n"
	  << "@prefix ui:     <http://lv2plug.in/ns/extensions/ui#> .\n"
	  << "\n"
	  << plugin << "\n"
	  << "\tui:ui " << ui << " .\n"
	  << "\n"
	  << ui << "\n"
	  << "\ta ui:X11UI ;\n"
	  << "\tui:binary <" << binary << "> ;\n"
	  // It draws only when the host calls idle(), and it needs a window to live in.
	  << "\tlv2:requiredFeature ui:idleInterface , ui:parent ;\n"
	  << "\tlv2:optionalFeature ui:touch ;\n"
	  << "\tlv2:extensionData ui:idleInterface";
	// The meters and lamps are the plug-in's outputs: hosts send them only when asked.
	for (const ParamSpec& spec : kParamTable)
	{
		if (kv::lv2::isInputParam (spec.id))
			continue;
		s << " ;\n\tui:portNotification [\n"
		  << "\t\tui:plugin " << plugin << " ;\n"
		  << "\t\tlv2:symbol \"" << kv::lv2::kParamSymbols[spec.id] << "\" ;\n"
		  << "\t\tui:protocol ui:floatProtocol\n"
		  << "\t]";
	}
	s << " .\n";
	return s.str ();
}

} // namespace

int main (int argc, char** argv)
{
	if (argc != 4)
	{
		std::fprintf (stderr, "usage: kv-lv2uittl FOLDER FILE BINARY\n");
		return 2;
	}
	const std::string path = std::string (argv[1]) + "/" + argv[2];
	const std::string text = uiTurtle (argv[3]);
	if (!kvbuild::writeIfChanged (path, text.data (), text.size ()))
	{
		std::fprintf (stderr, "kv-lv2uittl: cannot write %s: %s\n", path.c_str (), std::strerror (errno));
		return 1;
	}
	return 0;
}
