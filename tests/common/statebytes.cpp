/*
 * Encodes and decodes the plug-in's state record for tests as little-endian fields at fixed
 * offsets, with an optional tagged true-peak extension after them, plus hex conversion for writing
 * expected bytes by hand. encodeState and decodeState mirror each other through put and get. The
 * base fields end at offset 44; the extension's tag, version and value follow at 44, 48 and 52.
 * decodeState reads with vector::at, so bytes shorter than the base record throw
 * std::out_of_range.
 */
#include "statebytes.h"

#include <cstring>
#include <stdexcept>

namespace kvtest {

namespace {
// Appends sizeof (T) bytes, lowest first: an int32 of 1 becomes 01 00 00 00. A double goes out as
// its raw bit pattern, so values round-trip exactly.
template <typename T>
void put (std::vector<std::uint8_t>& out, T value)
{
	std::uint8_t raw[sizeof (T)];
	std::memcpy (raw, &value, sizeof (T));
	// Little-endian on every host: the least significant byte first.
	std::uint64_t bits = 0;
	std::memcpy (&bits, raw, sizeof (T));
	for (size_t i = 0; i < sizeof (T); ++i)
		out.push_back (static_cast<std::uint8_t> (bits >> (8 * i)));
}

// Rebuilds the value from bytes taken lowest first. at () throws when offset + sizeof (T) runs
// past the end.
template <typename T>
T get (const std::vector<std::uint8_t>& in, size_t offset)
{
	std::uint64_t bits = 0;
	for (size_t i = 0; i < sizeof (T); ++i)
		bits |= static_cast<std::uint64_t> (in.at (offset + i)) << (8 * i);
	T value;
	std::memcpy (&value, &bits, sizeof (T));
	return value;
}
} // namespace

bool StateRecord::operator== (const StateRecord& o) const
{
	// Doubles are compared by bit pattern, so a NaN equals the same NaN, while 0.0 and -0.0
	// differ.
	return header == o.header && std::memcmp (&release, &o.release, sizeof release) == 0 &&
	       std::memcmp (&peakCeiling, &o.peakCeiling, sizeof peakCeiling) == 0 &&
	       std::memcmp (&gain, &o.gain, sizeof gain) == 0 && softKnee == o.softKnee &&
	       lookAhead == o.lookAhead && bypass == o.bypass && truePeak == o.truePeak;
}

std::vector<std::uint8_t> encodeState (const StateRecord& r)
{
	std::vector<std::uint8_t> out;
	put (out, r.header);
	put (out, r.release);
	put (out, r.peakCeiling);
	put (out, r.gain);
	put (out, r.softKnee);
	put (out, r.lookAhead);
	put (out, r.bypass);
	// The extension is written only for a nonzero truePeak, as version 1. decodeState recognizes
	// only the value 1.
	if (r.truePeak)
	{
		const auto extension = truePeakExtension (1, r.truePeak);
		out.insert (out.end (), extension.begin (), extension.end ());
	}
	return out;
}

std::vector<std::uint8_t> truePeakExtension (std::int32_t version, std::int32_t value)
{
	// Four tag bytes, then version and value: 12 bytes in all.
	std::vector<std::uint8_t> out {'k', 'v', 'T', 'P'};
	put (out, version);
	put (out, value);
	return out;
}

StateRecord decodeState (const std::vector<std::uint8_t>& bytes)
{
	StateRecord r;
	r.header = get<std::int64_t> (bytes, 0);
	r.release = get<double> (bytes, 8);
	r.peakCeiling = get<double> (bytes, 16);
	r.gain = get<double> (bytes, 24);
	r.softKnee = get<std::int32_t> (bytes, 32);
	r.lookAhead = get<std::int32_t> (bytes, 36);
	r.bypass = get<std::int32_t> (bytes, 40);
	// Needs the full extension length, the tag, a version of at least 1 and a value of exactly 1.
	// Anything else leaves truePeak as a default StateRecord has it.
	if (bytes.size () >= kExtendedStateSize && std::memcmp (bytes.data () + 44, "kvTP", 4) == 0 &&
	    get<std::int32_t> (bytes, 48) >= 1 && get<std::int32_t> (bytes, 52) == 1)
		r.truePeak = 1;
	return r;
}

// Spaces, commas and newlines are skipped anywhere, even between the two digits of one byte, so
// "0A,ff" and "0 A f f" both give {0x0A, 0xFF}. Any other character, or an odd digit count, throws
// invalid_argument.
std::vector<std::uint8_t> fromHex (const std::string& text)
{
	std::vector<std::uint8_t> out;
	int nibbles = 0;
	unsigned value = 0;
	for (char c : text)
	{
		int v = -1;
		if (c >= '0' && c <= '9')
			v = c - '0';
		else if (c >= 'a' && c <= 'f')
			v = c - 'a' + 10;
		else if (c >= 'A' && c <= 'F')
			v = c - 'A' + 10;
		else if (c == ' ' || c == ',' || c == '\n')
			continue;
		else
			throw std::invalid_argument ("not a hex digit in: " + text);
		value = value * 16 + static_cast<unsigned> (v);
		if (++nibbles == 2)
		{
			out.push_back (static_cast<std::uint8_t> (value));
			nibbles = 0;
			value = 0;
		}
	}
	if (nibbles != 0)
		throw std::invalid_argument ("odd number of hex digits in: " + text);
	return out;
}

// Uppercase and space-separated: {0x0A, 0xFF} gives "0A FF", which fromHex reads back.
std::string toHex (const std::vector<std::uint8_t>& bytes)
{
	static const char digits[] = "0123456789ABCDEF";
	std::string s;
	for (size_t i = 0; i < bytes.size (); ++i)
	{
		if (i)
			s += ' ';
		s += digits[bytes[i] >> 4];
		s += digits[bytes[i] & 15];
	}
	return s;
}

} // namespace kvtest
