// Arbitrary bytes into the processor's setState. A stream shorter than the
// record is refused and changes nothing; a longer one is read in full and
// only its first 44 bytes count; getState then writes them back with the
// header word zeroed and the two flags as 0 or 1.
#include "plugprocessor.h"

#include "public.sdk/source/common/memorystream.h"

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
	if (processor.getState (&stream) != kResultOk || stream.getSize () != kParamStateSize)
		std::abort ();
	const auto* bytes = reinterpret_cast<const uint8_t*> (stream.getData ());
	return {bytes, bytes + kParamStateSize};
}

int32_t int32At (const uint8_t* p)
{
	return static_cast<int32_t> (uint32_t (p[0]) | uint32_t (p[1]) << 8 | uint32_t (p[2]) << 16 |
	                             uint32_t (p[3]) << 24);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
	PlugProcessor processor;
	processor.initialize (nullptr);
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
		int64 position = -1;
		input.tell (&position);
		if (result != kResultOk || position != kParamStateSize)
			std::abort ();
		std::vector<uint8_t> expected (data, data + kParamStateSize);
		std::memset (expected.data (), 0, 8);
		const int32_t lookAhead = int32At (data + 36);
		const int32_t bypass = int32At (data + 40);
		std::memset (expected.data () + 36, 0, 8);
		expected[36] = lookAhead > 0 ? 1 : 0;
		expected[40] = bypass > 0 ? 1 : 0;
		if (after != expected)
			std::abort ();
	}
	processor.terminate ();
	return 0;
}
