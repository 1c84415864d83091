// Writes the factory presets of factorypresets.h into a folder as .vstpreset files, at
// build time:
//
//   kv-factorypresets FOLDER
//
// The plain settings become normalized values through the controller's own parameter
// classes, made from the parameter table as the controller makes them, and the state is
// written by the processor's own writer: a file loaded by a host holds what the table says,
// as if a user had typed the values in. The files depend on nothing of the machine (no
// dates, no paths), so every build writes the same bytes; other .vstpreset files in FOLDER
// are removed, so that it holds exactly the table.
#include "factorypresets.h"
#include "vstpreset.h"
#include "writeifchanged.h"

#include "kvparameter.h"
#include "paramstate.h"
#include "plugcids.h"
#include "plugparamids.h"

#include "public.sdk/source/common/memorystream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

/** A plain value as the controller's parameter of that id converts it. */
double normalized (ParamID id, double plain)
{
	const IPtr<Parameter> parameter = owned (createParameter (kParamTable[id]));
	return parameter->toNormalized (plain);
}

bool componentState (const kvpreset::FactoryPreset& preset, std::vector<std::uint8_t>& bytes)
{
	ParamState state;
	state.release = normalized (kReleaseId, preset.releaseMs);
	state.peakCeiling = normalized (kPeakCeilingId, preset.ceilingDb);
	state.gain = normalized (kGainId, preset.gainDb);
	state.softKnee = preset.softKnee ? 1 : 0;
	state.lookAhead = preset.lookAhead;
	state.bypass = preset.bypass;
	state.truePeak = preset.truePeak;
	MemoryStream stream;
	if (state.write (&stream) != kResultOk)
		return false;
	const auto* data = reinterpret_cast<const std::uint8_t*> (stream.getData ());
	bytes.assign (data, data + stream.getSize ());
	return true;
}

bool writeFile (const std::string& path, const std::vector<std::uint8_t>& bytes)
{
	return kvbuild::writeIfChanged (path, bytes.data (), bytes.size ());
}

/** Removes the .vstpreset files of 'folder' whose names are not in 'keep'. */
bool removeOthers (const std::string& folder, const std::set<std::string>& keep)
{
	DIR* dir = ::opendir (folder.c_str ());
	if (!dir)
		return false;
	const std::string extension = kvpreset::kPresetExtension;
	std::vector<std::string> stale;
	while (const dirent* entry = ::readdir (dir))
	{
		const std::string name = entry->d_name;
		if (name.size () > extension.size () &&
		    name.compare (name.size () - extension.size (), extension.size (), extension) == 0 && !keep.count (name))
			stale.push_back (name);
	}
	::closedir (dir);
	for (const auto& name : stale)
		if (std::remove ((folder + "/" + name).c_str ()) != 0)
			return false;
	return true;
}

} // namespace

int main (int argc, char** argv)
{
	if (argc != 2)
	{
		std::fprintf (stderr, "usage: kv-factorypresets FOLDER\n");
		return 2;
	}
	const std::string folder = argv[1];
	TUID cid;
	PlugProcessorUID.toTUID (cid);
	const std::string classId = kvpreset::classIdText (cid);

	std::set<std::string> written;
	for (const auto& factory : kvpreset::kFactoryPresets)
	{
		kvpreset::Preset preset;
		preset.classId = classId;
		preset.metaInfo = kvpreset::metaInfoXml (factory.name, factory.description);
		const std::string file = std::string (factory.name) + kvpreset::kPresetExtension;
		const std::string path = folder + "/" + file;
		if (!componentState (factory, preset.componentState) || !writeFile (path, kvpreset::serialize (preset)))
		{
			std::fprintf (stderr, "kv-factorypresets: cannot write %s: %s\n", path.c_str (), std::strerror (errno));
			return 1;
		}
		written.insert (file);
	}
	if (!removeOthers (folder, written))
	{
		std::fprintf (stderr, "kv-factorypresets: cannot clear %s of old presets: %s\n", folder.c_str (),
		              std::strerror (errno));
		return 1;
	}
	return 0;
}
