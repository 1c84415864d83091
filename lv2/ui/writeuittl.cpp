// Writes the UI module's Turtle file at build time, from the port table:
//
//   kv-lv2uittl FOLDER FILE X11BINARY GTK3BINARY
//
// FILE names the plug-in's two UIs, the same editor as an X11 UI (X11BINARY) and in a GTK 3
// widget (GTK3BINARY), and asks the host to send the meters' and lamps' output ports to
// them. The manifest names FILE as further data of the plug-in.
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

/** The notifications that both UIs ask for: the meters and lamps are the plug-in's outputs,
    which hosts send only when asked. */
void portNotifications (std::ostringstream& s, const std::string& plugin)
{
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
}

std::string uiTurtle (const std::string& x11Binary, const std::string& gtk3Binary)
{
	const std::string plugin = "<" KV_LV2_URI ">";
	const std::string x11Ui = "<" KV_LV2_URI "#ui>";
	// Hosts take the first UI that they can show, in lilv's order, which is the URIs' order:
	// the GTK 3 UI's comes first, so that a GTK 3 host takes its own toolkit's widget rather
	// than the X11 UI in a wrapper (which Debian's Audacity cannot load). Hosts of other
	// toolkits cannot show a GTK 3 widget and go on to the X11 UI.
	const std::string gtk3Ui = "<" KV_LV2_URI "#gtk3-ui>";
	std::ostringstream s;
	s << "@prefix lv2:    <http://lv2plug.in/ns/lv2core#> .\n"
	  << "@prefix ui:     <http://lv2plug.in/ns/extensions/ui#> .\n"
	  << "\n"
	  << plugin << "\n"
	  << "\tui:ui " << x11Ui << " , " << gtk3Ui << " .\n"
	  << "\n"
	  << x11Ui << "\n"
	  << "\ta ui:X11UI ;\n"
	  << "\tui:binary <" << x11Binary << "> ;\n"
	  // It draws only when the host calls idle(), and it needs a window to live in.
	  << "\tlv2:requiredFeature ui:idleInterface , ui:parent ;\n"
	  << "\tlv2:optionalFeature ui:touch ;\n"
	  << "\tlv2:extensionData ui:idleInterface";
	portNotifications (s, plugin);
	s << "\n"
	  << gtk3Ui << "\n"
	  << "\ta ui:Gtk3UI ;\n"
	  << "\tui:binary <" << gtk3Binary << "> ;\n"
	  // A widget that GTK's main loop drives and the host's layout sizes: no idle calls, no
	  // parent, no ui:resize.
	  << "\tlv2:optionalFeature ui:touch";
	portNotifications (s, plugin);
	return s.str ();
}

} // namespace

int main (int argc, char** argv)
{
	if (argc != 5)
	{
		std::fprintf (stderr, "usage: kv-lv2uittl FOLDER FILE X11BINARY GTK3BINARY\n");
		return 2;
	}
	const std::string path = std::string (argv[1]) + "/" + argv[2];
	const std::string text = uiTurtle (argv[3], argv[4]);
	if (!kvbuild::writeIfChanged (path, text.data (), text.size ()))
	{
		std::fprintf (stderr, "kv-lv2uittl: cannot write %s: %s\n", path.c_str (), std::strerror (errno));
		return 1;
	}
	return 0;
}
