// The 44-byte component state, encoded and decoded on the test side, so that
// tests compare the plug-in's bytes with a reading of their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

struct StateRecord
{
	std::int64_t header {0};
	double release {0.5};
	double peakCeiling {0.5};
	double gain {0.5};
	std::int32_t softKnee {0};
	std::int32_t lookAhead {0};
	std::int32_t bypass {0};

	bool operator== (const StateRecord& o) const;
};

constexpr std::size_t kStateSize = 44;

std::vector<std::uint8_t> encodeState (const StateRecord& record);
/** The record in the first 44 bytes (which must exist). */
StateRecord decodeState (const std::vector<std::uint8_t>& bytes);

/** "00 E0 3F ..." (spaces optional) to bytes. */
std::vector<std::uint8_t> fromHex (const std::string& text);
std::string toHex (const std::vector<std::uint8_t>& bytes);

} // namespace kvtest
