// kv-bundleinfo: what a VST 3 bundle carries about itself, written at build time from the
// built module, loaded the way a host loads it.
//
//   kv-bundleinfo snapshots <bundle> [scale...]   the editor at each content scale (default 1 2)
//                                                 into Contents/Resources/Snapshots/
//   kv-bundleinfo moduleinfo <bundle> <version>   Contents/Resources/moduleinfo.json, listing
//                                                 the snapshots found there by their paths
//                                                 from the bundle folder
#include "moduleinfo.h"
#include "snapshots.h"

#include "kvhost/module.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

namespace {

int usage ()
{
	std::cerr << "usage: kv-bundleinfo snapshots <bundle> [scale...]\n"
	             "       kv-bundleinfo moduleinfo <bundle> <version>\n";
	return 2;
}

int fail (const std::string& message)
{
	std::cerr << "kv-bundleinfo: " << message << "\n";
	return 1;
}

int writeModuleInfo (const std::string& bundle, const std::string& version)
{
	namespace fs = std::filesystem;
	std::string error;
	auto module = kvhost::Module::open (bundle, error);
	if (!module)
		return fail (error);
	const fs::path bundlePath = fs::u8path (bundle);
	const auto info = kvbundle::describeModule (*module, bundlePath.filename ().u8string (), version, bundle);
	const fs::path file = bundlePath / "Contents" / "Resources" / "moduleinfo.json";
	std::ofstream out (file, std::ios::binary | std::ios::trunc);
	out << kvbundle::toJson (info);
	out.close ();
	if (!out)
		return fail ("cannot write " + file.u8string ());
	return 0;
}

} // namespace

int main (int argc, char* argv[])
{
	if (argc < 3)
		return usage ();
	const std::string command = argv[1];
	const std::string bundle = argv[2];
	if (command == "moduleinfo" && argc == 4)
		return writeModuleInfo (bundle, argv[3]);
	if (command == "snapshots")
	{
		std::vector<double> scales;
		for (int i = 3; i < argc; ++i)
		{
			char* end = nullptr;
			const double scale = std::strtod (argv[i], &end);
			if (*end || !(scale >= 0.5 && scale <= 8.))
				return fail (std::string ("not a scale factor: ") + argv[i]);
			scales.push_back (scale);
		}
		if (scales.empty ())
			scales = {1., 2.};
		std::string error;
		return kvbundle::drawSnapshots (bundle, scales, error) ? 0 : fail (error);
	}
	return usage ();
}
