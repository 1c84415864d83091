// The 44-byte component state, encoded and decoded on the test side, so that
// tests compare the plug-in's bytes with a reading of their own; with True Peak
// on, the 12-byte extension after them (tag "kvTP", version, value).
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
	std::int32_t truePeak {0}; // 1: the extension follows the 44 bytes

	bool operator== (const StateRecord& o) const;
};

constexpr std::size_t kStateSize = 44;
constexpr std::size_t kExtendedStateSize = 56;

/** The True Peak extension: tag "kvTP", then version and value as little-endian int32. */
std::vector<std::uint8_t> truePeakExtension (std::int32_t version = 1, std::int32_t value = 1);

std::vector<std::uint8_t> encodeState (const StateRecord& record);
/** The record in the first 44 bytes (which must exist), True Peak on when a whole,
    valid extension with the value 1 follows them. */
StateRecord decodeState (const std::vector<std::uint8_t>& bytes);

/** "00 E0 3F ..." (spaces optional) to bytes. */
std::vector<std::uint8_t> fromHex (const std::string& text);
std::string toHex (const std::vector<std::uint8_t>& bytes);

} // namespace kvtest
