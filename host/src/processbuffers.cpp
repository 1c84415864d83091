/*
 * Builds ProcessData for a VST 3 process call with guard zones around everything a plug-in might
 * overrun. Channel buffers live in one 64-byte-aligned block, each between front and rear guard
 * bytes; the bus arrays and each bus's channel-pointer array carry guard slots on both ends; and a
 * trailing zone follows the last channel. prepare rebuilds the pointers and ProcessData before
 * each call, and guardReport afterwards lists every guard that no longer holds its fill value.
 * With inPlace, output channels reuse input buffers instead of owning storage.
 */
#include "kvhost/processbuffers.h"

#include <algorithm>
#include <cstring>

namespace kvhost {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Alignment of each channel's sample area and the unit the guard lengths are rounded to.
constexpr size_t kAlign = 64;
constexpr std::uint8_t kGuardByte = 0xA5;
// A pointer value no allocation returns: what a guard slot of a pointer array holds.
const auto kGuardPointer = reinterpret_cast<void*> (static_cast<uintptr_t> (0xA5A5A5A5A5A5A5A5ull));

// Rounds up to a multiple: roundUp (100, 64) is 128.
size_t roundUp (size_t n, size_t to) { return (n + to - 1) / to * to; }

bool isGuardBytes (const void* p, size_t n)
{
	const auto* b = static_cast<const std::uint8_t*> (p);
	for (size_t i = 0; i < n; ++i)
		if (b[i] != kGuardByte)
			return false;
	return true;
}

const char* dirName (BusDirection dir) { return dir == kInput ? "input" : "output"; }

} // namespace

// Example: 512 float samples and 16 guard bytes give channelBytes 2048, guard 64 and stride 64 +
// 2048 + 64 = 2176 bytes per owned channel.
ProcessBuffers::ProcessBuffers (const BufferLayout& layout)
: shape (layout)
, sampleBytes (layout.symbolicSampleSize == kSample64 ? sizeof (double) : sizeof (float))
, channelBytes (static_cast<size_t> (std::max<int32> (layout.maxSamples, 0)) * sampleBytes)
, guard (roundUp (static_cast<size_t> (std::max<int32> (layout.guardBytes, 0)), kAlign))
, stride (guard + roundUp (channelBytes, kAlign) + guard)
{
	// Negative sizes are clamped in the stored layout too, after the members above clamped their
	// own copies.
	shape.maxSamples = std::max<int32> (shape.maxSamples, 0);
	shape.guardSlots = std::max<int32> (shape.guardSlots, 0);

	// Count the buffers that need storage of their own.
	size_t owned = 0;
	for (size_t b = 0; b < shape.inputChannels.size (); ++b)
		owned += static_cast<size_t> (std::max<int32> (shape.inputChannels[b], 0));
	for (size_t b = 0; b < shape.outputChannels.size (); ++b)
	{
		// Example: with inPlace, inputs {2} and outputs {2, 1} need 2 + 0 + 1 = 3 owned buffers,
		// since output bus 0 shares both input channels.
		const int32 shared = shape.inPlace && b < shape.inputChannels.size () ? shape.inputChannels[b] : 0;
		owned += static_cast<size_t> (std::max<int32> (shape.outputChannels[b] - std::max<int32> (shared, 0), 0));
	}
	// A trailing zone as long as a whole channel: a plug-in that writes twice the bytes it
	// was given (8-byte samples into 4-byte buffers) still writes inside this storage,
	// where guardReport sees it, instead of corrupting the heap.
	tailBytes = roundUp (channelBytes, kAlign) + guard;
	// The extra kAlign leaves room to move the start to the next 64-byte boundary; the whole block
	// starts as guard bytes, so every byte not later zeroed as samples stays a guard.
	storage.assign (owned * stride + tailBytes + kAlign, kGuardByte);
	auto base = reinterpret_cast<uintptr_t> (storage.data ());
	// next is the first aligned address inside storage; storage must not be reallocated
	// afterwards, as every channel points into it.
	auto* next = storage.data () + (roundUp (base, kAlign) - base);

	auto makeBuses = [&] (std::vector<Bus>& buses, const std::vector<int32>& counts, const std::vector<Bus>* shareWith) {
		buses.resize (counts.size ());
		for (size_t b = 0; b < counts.size (); ++b)
		{
			const int32 n = std::max<int32> (counts[b], 0);
			Bus& bus = buses[b];
			bus.channels.resize (static_cast<size_t> (n));
			for (int32 c = 0; c < n; ++c)
			{
				Channel& ch = bus.channels[static_cast<size_t> (c)];
				// An in-place output channel copies the input channel's pointers and is marked not
				// owned, so guardReport checks its guards only once, on the input side.
				if (shareWith && b < shareWith->size () && c < static_cast<int32> ((*shareWith)[b].channels.size ()))
				{
					ch = (*shareWith)[b].channels[static_cast<size_t> (c)];
					ch.owned = false;
					continue;
				}
				ch.start = next;
				ch.samples = next + guard;
				// Only the sample area is zeroed; the guard bytes on both sides keep the fill
				// value.
				std::memset (ch.samples, 0, channelBytes);
				next += stride;
			}
			// guardSlots pointer slots on each side of the n channel pointers, all holding the
			// guard pointer until resetBusArray writes the middle n.
			bus.pointers.assign (static_cast<size_t> (n + 2 * shape.guardSlots), kGuardPointer);
		}
	};
	makeBuses (inputBuses, shape.inputChannels, nullptr);
	makeBuses (outputBuses, shape.outputChannels, shape.inPlace ? &inputBuses : nullptr);
	// The trailing zone starts right after the last owned channel's stride.
	tail = next;

	// Bytewise, padding included: guardReport compares every byte of a guard entry.
	for (auto* array : {&inputArray, &outputArray})
	{
		array->resize ((array == &inputArray ? inputBuses.size () : outputBuses.size ()) +
		               2 * static_cast<size_t> (shape.guardSlots));
		// memset rather than assignment, so the struct's padding bytes also hold the guard value.
		std::memset (static_cast<void*> (array->data ()), kGuardByte, array->size () * sizeof (AudioBusBuffers));
	}

	prepare (shape.maxSamples);
}

void ProcessBuffers::resetBusArray (std::vector<AudioBusBuffers>& array, std::vector<Bus>& buses)
{
	for (size_t b = 0; b < buses.size (); ++b)
	{
		Bus& bus = buses[b];
		void** ptrs = pointerArray (bus);
		for (size_t c = 0; c < bus.channels.size (); ++c)
			ptrs[c] = bus.channels[c].samples;
		// Bus b sits after the guardSlots leading guard entries; the entries around it are left
		// untouched.
		AudioBusBuffers& abb = array[static_cast<size_t> (shape.guardSlots) + b];
		abb.numChannels = static_cast<int32> (bus.channels.size ());
		abb.silenceFlags = bus.silenceFlags;
		if (is64 ())
			abb.channelBuffers64 = reinterpret_cast<Sample64**> (ptrs);
		else
			abb.channelBuffers32 = reinterpret_cast<Sample32**> (ptrs);
	}
}

ProcessData& ProcessBuffers::prepare (int32 numSamples)
{
	for (auto& bus : outputBuses)
		bus.silenceFlags = 0;
	resetBusArray (inputArray, inputBuses);
	resetBusArray (outputArray, outputBuses);

	processData.processMode = processMode;
	processData.symbolicSampleSize = shape.symbolicSampleSize;
	// Example: numSamples 1000 with maxSamples 512 becomes 512; a negative count becomes 0.
	processData.numSamples = std::min (std::max<int32> (numSamples, 0), shape.maxSamples);
	processData.numInputs = static_cast<int32> (inputBuses.size ());
	processData.numOutputs = static_cast<int32> (outputBuses.size ());
	// Points past the leading guard entries; with no buses the plug-in gets null.
	processData.inputs = inputBuses.empty () ? nullptr : inputArray.data () + shape.guardSlots;
	processData.outputs = outputBuses.empty () ? nullptr : outputArray.data () + shape.guardSlots;
	processData.inputParameterChanges = inputChanges;
	processData.outputParameterChanges = outputChanges;
	// Event lists are null in every prepared call.
	processData.inputEvents = nullptr;
	processData.outputEvents = nullptr;
	processData.processContext = processContext;
	return processData;
}

void ProcessBuffers::setInputSilenceFlags (int32 bus, uint64 flags)
{
	if (bus >= 0 && bus < static_cast<int32> (inputBuses.size ()))
		inputBuses[static_cast<size_t> (bus)].silenceFlags = flags;
}

void ProcessBuffers::setParameterChanges (IParameterChanges* in, IParameterChanges* out)
{
	inputChanges = in;
	outputChanges = out;
}

const ProcessBuffers::Channel& ProcessBuffers::channelAt (BusDirection dir, int32 bus, int32 ch) const
{
	const auto& buses = dir == kInput ? inputBuses : outputBuses;
	// at () throws std::out_of_range for a bus or channel index outside the layout.
	return buses.at (static_cast<size_t> (bus)).channels.at (static_cast<size_t> (ch));
}

float* ProcessBuffers::channel32 (BusDirection dir, int32 bus, int32 ch) const
{
	return is64 () ? nullptr : reinterpret_cast<float*> (channelAt (dir, bus, ch).samples);
}

double* ProcessBuffers::channel64 (BusDirection dir, int32 bus, int32 ch) const
{
	return is64 () ? reinterpret_cast<double*> (channelAt (dir, bus, ch).samples) : nullptr;
}

double ProcessBuffers::sample (BusDirection dir, int32 bus, int32 ch, int32 index) const
{
	const std::uint8_t* p = channelAt (dir, bus, ch).samples;
	if (is64 ())
		return reinterpret_cast<const double*> (p)[index];
	// Float samples are widened to double so callers read both sample sizes the same way; index is
	// not range-checked.
	return reinterpret_cast<const float*> (p)[index];
}

void ProcessBuffers::setSample (BusDirection dir, int32 bus, int32 ch, int32 index, double value)
{
	std::uint8_t* p = channelAt (dir, bus, ch).samples;
	if (is64 ())
		reinterpret_cast<double*> (p)[index] = value;
	else
		reinterpret_cast<float*> (p)[index] = static_cast<float> (value);
}

void ProcessBuffers::fill (BusDirection dir, double value)
{
	// Fills all maxSamples samples of each channel, not only the current numSamples.
	for (const auto& bus : dir == kInput ? inputBuses : outputBuses)
		for (const auto& ch : bus.channels)
			for (int32 i = 0; i < shape.maxSamples; ++i)
			{
				if (is64 ())
					reinterpret_cast<double*> (ch.samples)[i] = value;
				else
					reinterpret_cast<float*> (ch.samples)[i] = static_cast<float> (value);
			}
}

std::vector<double> ProcessBuffers::copyChannel (BusDirection dir, int32 bus, int32 ch, int32 count) const
{
	std::vector<double> out (static_cast<size_t> (std::max<int32> (count, 0)));
	for (int32 i = 0; i < count; ++i)
		out[static_cast<size_t> (i)] = sample (dir, bus, ch, i);
	return out;
}

std::string ProcessBuffers::guardReport () const
{
	std::string report;
	auto note = [&report] (const std::string& what) {
		if (!report.empty ())
			report += "; ";
		report += what;
	};
	const size_t slots = static_cast<size_t> (shape.guardSlots);
	for (BusDirection dir : {kInput, kOutput})
	{
		const auto& buses = dir == kInput ? inputBuses : outputBuses;
		const auto& array = dir == kInput ? inputArray : outputArray;
		const std::string side = dirName (dir);
		for (size_t g = 0; g < slots; ++g)
		{
			if (!isGuardBytes (&array[g], sizeof (AudioBusBuffers)))
				note ("guard before the " + side + " bus array, slot " + std::to_string (g));
			// Trailing guard entries start after the leading slots and one entry per bus.
			if (!isGuardBytes (&array[slots + buses.size () + g], sizeof (AudioBusBuffers)))
				note ("guard after the " + side + " bus array, slot " + std::to_string (g));
		}
		for (size_t b = 0; b < buses.size (); ++b)
		{
			const Bus& bus = buses[b];
			const std::string where = side + " bus " + std::to_string (b);
			const size_t n = bus.channels.size ();
			for (size_t g = 0; g < slots; ++g)
			{
				if (bus.pointers[g] != kGuardPointer)
					note ("guard before the channel pointers of " + where);
				if (bus.pointers[slots + n + g] != kGuardPointer)
					note ("guard after the channel pointers of " + where);
			}
			for (size_t c = 0; c < n; ++c)
			{
				const Channel& ch = bus.channels[c];
				// Shared in-place channels are skipped, as their owner on the input side is
				// checked.
				if (!ch.owned)
					continue;
				// The front guard is the guard bytes from start up to samples.
				if (!isGuardBytes (ch.start, guard))
					note ("guard before " + where + " channel " + std::to_string (c));
				// The rear guard starts right after the last sample (alignment padding included).
				if (!isGuardBytes (ch.samples + channelBytes, stride - guard - channelBytes))
					note ("guard after " + where + " channel " + std::to_string (c));
			}
		}
	}
	// The trailing zone catches writes past the last channel, such as 8-byte samples written into
	// 4-byte buffers.
	if (!isGuardBytes (tail, tailBytes))
		note ("guard after the last channel buffer");
	return report;
}

} // namespace kvhost
