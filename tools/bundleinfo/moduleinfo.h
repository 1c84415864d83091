// The bundle's module information (Contents/Resources/moduleinfo.json): the factory's
// records as a host reads them, written out so that hosts can list the plug-in without
// loading its code, and the editor snapshots beside it.
#pragma once

#include "pluginterfaces/base/funknown.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kvhost {
class Module;
}

namespace kvbundle {

/** A class identifier as hosts write it in module information and snapshot names: the
    FUID's four words as 32 hexadecimal digits. On Windows the identifier's bytes are in COM
    order and the words are read back from them, so the digits are the same on every
    platform. */
std::string classIdText (const Steinberg::TUID cid);

/** Where the snapshots lie, relative to the bundle folder. Hosts resolve the paths in
    moduleinfo.json from the bundle folder too, so the file lists them with this prefix. */
inline constexpr const char* kSnapshotFolder = "Contents/Resources/Snapshots";

/** "<cid>_snapshot.png" for scale 1, "<cid>_snapshot_2.0x.png" for 2 (one decimal). */
std::string snapshotFileName (const std::string& cidText, double scaleFactor);

struct Snapshot
{
	double scaleFactor {1.};
	std::string path; // relative to the bundle folder: kSnapshotFolder + "/" + file name
};

/** The snapshots of a class in the bundle's snapshot folder (files named as snapshotFileName
    gives), by scale. */
std::vector<Snapshot> findSnapshots (const std::string& bundleFolder, const std::string& cidText);

struct ClassEntry
{
	std::string cid;
	std::string category;
	std::string name;
	std::string vendor;
	std::string version;
	std::string sdkVersion;
	std::vector<std::string> subCategories;
	uint32_t classFlags {0};
	int32_t cardinality {0};
	std::vector<Snapshot> snapshots;
};

struct ModuleInfo
{
	std::string name;
	std::string version;
	std::string vendor;
	std::string url;
	std::string email;
	int32_t factoryFlags {0};
	std::vector<ClassEntry> classes;
};

/** The module's records in the form hosts use: the Unicode record when the factory offers
    it, else the extended one, else the basic one; an empty class vendor is the factory's.
    Snapshots are looked for in the bundle folder's kSnapshotFolder. */
ModuleInfo describeModule (const kvhost::Module& module, const std::string& name, const std::string& version,
                           const std::string& bundleFolder);

/** Strict JSON (no trailing commas), two spaces of indentation, ending in a newline. */
std::string toJson (const ModuleInfo& info);

} // namespace kvbundle
