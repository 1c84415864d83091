// VST 3 preset files (.vstpreset), the way hosts write and read them. All
// numbers little-endian:
//
//   0   "VST3"                         4 bytes
//   4   format version (1)             int32
//   8   class ID of the component      32 ASCII hexadecimal digits
//   40  offset of the chunk list       int64
//   48  the chunks' data, one after the other
//   ... the chunk list: "List", entry count (int32), then per chunk its id
//       (4 bytes), the offset of its data (int64) and its size (int64)
//
// The component's state is the chunk "Comp", the edit controller's "Cont".
// "Info" holds XML meta information and comes last in the list (the SDK's
// preset file code rewrites it in place there); others ("Prog") are skipped.
#pragma once

#include "pluginterfaces/base/funknown.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvpreset {

constexpr const char* kPresetExtension = ".vstpreset";
constexpr std::int32_t kFormatVersion = 1;
constexpr std::size_t kHeaderSize = 48;
constexpr std::size_t kClassIdSize = 32;
/** Larger files are refused unread: a preset holds settings, not audio. */
constexpr std::uint64_t kMaxFileSize = 16u << 20;

struct Preset
{
	/** 32 hexadecimal digits, as in the file (classIdText gives a class's). */
	std::string classId;
	std::vector<std::uint8_t> componentState;
	/** The controller's own state, when the file has one. */
	std::optional<std::vector<std::uint8_t>> controllerState;
	/** The "Info" chunk's XML, when the file has one (metaInfoXml, metaInfoValue). */
	std::optional<std::string> metaInfo;
};

/** Reads a preset from the file's bytes. False, with 'error' saying what is wrong (a phrase
    that follows the file's name, e.g. "is not a VST 3 preset: it does not start with
    \"VST3\""), when the bytes are not a preset or the chunks it needs lie outside them. */
bool parse (const std::uint8_t* data, std::size_t size, Preset& preset, std::string& error);

/** The file's bytes: header, the component's state (and the controller's) and the list. */
std::vector<std::uint8_t> serialize (const Preset& preset);

/** parse () on a file's contents; 'error' then names the file. */
bool readFile (const std::string& path, Preset& preset, std::string& error);

/** A class identifier as hosts write it in presets: the SDK's FUID text, which is the same
    on every platform (the bytes of a TUID are not). */
std::string classIdText (const Steinberg::TUID cid);

/** Class ID texts compared as hosts compare them (hexadecimal digits in either case). */
bool sameClassId (const std::string& a, const std::string& b);

/** Meta information for the "Info" chunk: a preset's name and a line about it, as
    <MetaInfo> with one <Attr id=... value=... type="string"/> each for "MediaType"
    ("VstPreset"), "Name" and "Comment". */
std::string metaInfoXml (const std::string& name, const std::string& comment);

/** The value of the attribute 'id' in meta information written like metaInfoXml's (the
    XML entities resolved); empty when it has none. */
std::string metaInfoValue (const std::string& xml, const std::string& id);

} // namespace kvpreset
