// Word-length reduction for 16- and 24-bit integer files: samples scaled to
// the output's steps, TPDF dither (two uniform random values, the sum spanning
// -1..+1 step) added when asked, rounded to the nearest step and held within
// the integer range. The random sequence starts from a fixed seed: the same
// input gives the same file.
#pragma once

#include <cstdint>

namespace kvrender {

class Quantizer
{
public:
	/** 'bits' 16 or 24. */
	Quantizer (int bits, bool dither);

	/** 'count' samples (interleaved frames as they come) into integers as libsndfile's int
	    functions take them (the value in the top 'bits' of 32), and the same values back as
	    doubles in -1..1, which is what the file will hold. */
	void process (const double* in, int* out, double* asWritten, std::int64_t count);

	int bits () const { return wordLength; }
	bool dithered () const { return dither; }

private:
	static std::uint64_t next (std::uint64_t& state);

	int wordLength;
	bool dither;
	double scale;   // steps per full scale: 2^(bits - 1)
	double lowest;  // -2^(bits - 1)
	double highest; // 2^(bits - 1) - 1
	int shift;      // 32 - bits
	std::uint64_t states[4]; // four generators, taken in turn sample by sample
};

} // namespace kvrender
