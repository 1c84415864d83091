// Arbitrary bytes into the processor's setState. A stream shorter than the
// record is refused and changes nothing; a longer one is read in full and
// its first 44 bytes count, and the 12 after them when they are a whole, valid
// True Peak extension (tag "kvTP", version 1 or more, value 0 or 1; the reader
// then stops after them, else after the 44); getState then writes them back with
// the header word zeroed, the two flags as 0 or 1, and the extension (version 1)
// only when True Peak is on. Whatever was read, the
// next block (which applies it) gives finite output and meter values within
// 0..1 for a finite, loud input.
#include "fuzzhost.h"

#include "kvhost/parameterchanges.h"
#include "kvhost/processbuffers.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

std::vector<uint8_t> stateOf (PlugProcessor& processor)
{
	MemoryStream stream;
	if (processor.getState (&stream) != kResultOk ||
	    (stream.getSize () != kParamStateSize && stream.getSize () != kParamStateSize + kParamStateExtensionSize))
		std::abort ();
	const auto* bytes = reinterpret_cast<const uint8_t*> (stream.getData ());
	return {bytes, bytes + stream.getSize ()};
}

int32_t int32At (const uint8_t* p)
{
	return static_cast<int32_t> (uint32_t (p[0]) | uint32_t (p[1]) << 8 | uint32_t (p[2]) << 16 |
	                             uint32_t (p[3]) << 24);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
	auto active = kvfuzz::activeProcessor (44100.0, kSample64, 64);
	PlugProcessor& processor = *active;
	const std::vector<uint8_t> before = stateOf (processor);

	MemoryStream input;
	int32 written = 0;
	input.write (const_cast<uint8_t*> (data), static_cast<int32> (size), &written);
	input.seek (0, IBStream::kIBSeekSet, nullptr);

	const tresult result = processor.setState (&input);
	const std::vector<uint8_t> after = stateOf (processor);
	if (size < static_cast<size_t> (kParamStateSize))
	{
		if (result != kResultFalse || after != before)
			std::abort ();
	}
	else
	{
		const size_t extended = size_t (kParamStateSize + kParamStateExtensionSize);
		const bool validExtension = size >= extended && std::memcmp (data + kParamStateSize, "kvTP", 4) == 0 &&
		                            int32At (data + 48) >= 1 && (int32At (data + 52) == 0 || int32At (data + 52) == 1);
		const bool truePeak = validExtension && int32At (data + 52) == 1;
		int64 position = -1;
		input.tell (&position);
		if (result != kResultOk || position != (validExtension ? int64 (extended) : int64 (kParamStateSize)))
			std::abort ();
		std::vector<uint8_t> expected (data, data + kParamStateSize);
		std::memset (expected.data (), 0, 8);
		const int32_t lookAhead = int32At (data + 36);
		const int32_t bypass = int32At (data + 40);
		std::memset (expected.data () + 36, 0, 8);
		expected[36] = lookAhead > 0 ? 1 : 0;
		expected[40] = bypass > 0 ? 1 : 0;
		if (truePeak)
			expected.insert (expected.end (), {'k', 'v', 'T', 'P', 1, 0, 0, 0, 1, 0, 0, 0});
		if (after != expected)
			std::abort ();
	}

	// The values read reach the limiter with the next block that has a changes object.
	kvhost::BufferLayout layout;
	layout.symbolicSampleSize = kSample64;
	layout.maxSamples = 64;
	kvhost::ProcessBuffers buffers (layout);
	kvhost::ParameterChanges none (1, 1), sent (8, 1);
	for (int block = 0; block < 3; ++block)
	{
		for (int32 ch = 0; ch < 2; ++ch)
			for (int32 i = 0; i < 64; ++i)
				buffers.setSample (kInput, 0, ch, i, 4.0 * std::sin (0.05 * (block * 64 + i) + ch));
		sent.clear ();
		buffers.setParameterChanges (&none, &sent);
		processor.process (buffers.prepare (64));
		for (int32 ch = 0; ch < 2; ++ch)
			for (int32 i = 0; i < 64; ++i)
				if (!std::isfinite (buffers.sample (kOutput, 0, ch, i)))
					kvfuzz::fail ("non-finite output after setState");
		for (int32 q = 0; q < sent.count (); ++q)
			for (int32 p = 0; p < sent.queueAt (q)->getPointCount (); ++p)
				if (!(sent.queueAt (q)->valueAt (p) >= 0.0 && sent.queueAt (q)->valueAt (p) <= 1.0))
					kvfuzz::fail ("meter value outside 0..1 after setState");
	}
	processor.setActive (false);
	processor.terminate ();
	return 0;
}
