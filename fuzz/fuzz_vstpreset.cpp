// Arbitrary bytes into the VST 3 preset reader (users hand the renderer their
// own files). Whatever it is given, it answers with a preset or a reason; a
// preset it accepts has a class ID of 32 hexadecimal digits and states that
// came from inside the bytes, and written again and read back it is the same
// preset, in the same bytes. Its meta information's values (what the renderer
// lists) are read from the XML, and none is longer than the XML.
#include "vstpreset.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void fail (const char* what)
{
	std::fprintf (stderr, "\n*** invariant broken: %s\n", what);
	std::abort ();
}

bool isHex (char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
	kvpreset::Preset preset;
	std::string error;
	if (!kvpreset::parse (data, size, preset, error))
	{
		if (error.empty ())
			fail ("a refusal without a reason");
		return 0;
	}
	if (preset.classId.size () != kvpreset::kClassIdSize)
		fail ("a class ID that is not 32 characters");
	for (char c : preset.classId)
		if (!isHex (c))
			fail ("a class ID with a character that is not a hexadecimal digit");
	if (preset.componentState.size () + kvpreset::kHeaderSize > size ||
	    (preset.controllerState && preset.controllerState->size () + kvpreset::kHeaderSize > size) ||
	    (preset.metaInfo && preset.metaInfo->size () + kvpreset::kHeaderSize > size))
		fail ("a chunk larger than the file's data area");
	if (preset.metaInfo)
		for (const char* id : {"Name", "Comment", "MediaType"})
			if (kvpreset::metaInfoValue (*preset.metaInfo, id).size () > preset.metaInfo->size ())
				fail ("a meta information value longer than the XML it came from");

	const auto bytes = kvpreset::serialize (preset);
	kvpreset::Preset again;
	if (!kvpreset::parse (bytes.data (), bytes.size (), again, error))
		fail ("a written preset that does not read back");
	if (again.classId != preset.classId || again.componentState != preset.componentState ||
	    again.controllerState != preset.controllerState || again.metaInfo != preset.metaInfo)
		fail ("a preset that reads back different");
	if (kvpreset::serialize (again) != bytes)
		fail ("a preset written twice in different bytes");
	return 0;
}
