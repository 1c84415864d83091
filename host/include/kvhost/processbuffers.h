// Audio buffers and the ProcessData of a block, host side. Everything is
// allocated by the constructor; prepare () only rewrites fields, so a render
// or benchmark loop calls it once per block without allocating.
//
// Every channel buffer, every channel-pointer array and every bus array is
// framed by guard zones filled with a known pattern; guardReport () names
// any guard that a plug-in overwrote.
#pragma once

#include "pluginterfaces/vst/ivstaudioprocessor.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kvhost {

struct BufferLayout
{
	Steinberg::int32 symbolicSampleSize {Steinberg::Vst::kSample32};
	/** Capacity of every channel, in samples. */
	Steinberg::int32 maxSamples {1024};
	/** Channel count of each input bus, and of each output bus. */
	std::vector<Steinberg::int32> inputChannels {2};
	std::vector<Steinberg::int32> outputChannels {2};
	/** Output channel c of bus b shares the buffer of input channel c of bus b, where that
	    exists. */
	bool inPlace {false};
	/** Bytes of guard before and after each channel buffer (rounded up to 64). The rear
	    guard begins right after sample maxSamples - 1: run blocks of maxSamples to catch a
	    plug-in that writes more samples than the block has. */
	Steinberg::int32 guardBytes {64};
	/** Guard entries before and after each channel-pointer array and bus array. */
	Steinberg::int32 guardSlots {4};
};

class ProcessBuffers
{
public:
	explicit ProcessBuffers (const BufferLayout& layout);
	ProcessBuffers (const ProcessBuffers&) = delete;
	ProcessBuffers& operator= (const ProcessBuffers&) = delete;

	const BufferLayout& layout () const { return shape; }
	bool is64 () const { return shape.symbolicSampleSize == Steinberg::Vst::kSample64; }

	/** Sets up the block: numSamples (at most maxSamples; larger counts are cut to it), the
	    bus counts and arrays, channel counts and pointers, the input silence flags set with
	    setInputSilenceFlags, output flags 0, the attached parameter changes and context.
	    Whatever a caller changed in the ProcessData since is undone. No allocation. */
	Steinberg::Vst::ProcessData& prepare (Steinberg::int32 numSamples);
	Steinberg::Vst::ProcessData& data () { return processData; }

	void setInputSilenceFlags (Steinberg::int32 bus, Steinberg::uint64 flags);
	void setParameterChanges (Steinberg::Vst::IParameterChanges* in, Steinberg::Vst::IParameterChanges* out);
	void setProcessContext (Steinberg::Vst::ProcessContext* context) { processContext = context; }
	void setProcessMode (Steinberg::int32 mode) { processMode = mode; }

	/** The buffer of a channel (owned here, whatever the ProcessData currently points at). */
	float* channel32 (Steinberg::Vst::BusDirection dir, Steinberg::int32 bus, Steinberg::int32 ch) const;
	double* channel64 (Steinberg::Vst::BusDirection dir, Steinberg::int32 bus, Steinberg::int32 ch) const;
	/** One sample of a channel as a double, whatever the sample size. */
	double sample (Steinberg::Vst::BusDirection dir, Steinberg::int32 bus, Steinberg::int32 ch,
	               Steinberg::int32 index) const;
	void setSample (Steinberg::Vst::BusDirection dir, Steinberg::int32 bus, Steinberg::int32 ch,
	                Steinberg::int32 index, double value);
	/** Fills every sample of every channel of one direction with 'value' (in place: the
	    shared buffers too). */
	void fill (Steinberg::Vst::BusDirection dir, double value);
	/** A channel's first 'count' samples as doubles (allocates: not for the audio thread). */
	std::vector<double> copyChannel (Steinberg::Vst::BusDirection dir, Steinberg::int32 bus,
	                                 Steinberg::int32 ch, Steinberg::int32 count) const;

	/** Empty when every guard holds its pattern; else which guards changed. */
	std::string guardReport () const;

private:
	struct Channel
	{
		std::uint8_t* start {nullptr}; // first byte of the front guard
		std::uint8_t* samples {nullptr};
		bool owned {true};             // false: an output sharing an input's buffer
	};
	struct Bus
	{
		std::vector<Channel> channels;
		std::vector<void*> pointers;   // guard slots, channel pointers, guard slots
		Steinberg::uint64 silenceFlags {0};
	};

	const Channel& channelAt (Steinberg::Vst::BusDirection dir, Steinberg::int32 bus, Steinberg::int32 ch) const;
	void** pointerArray (Bus& bus) { return bus.pointers.data () + shape.guardSlots; }
	void resetBusArray (std::vector<Steinberg::Vst::AudioBusBuffers>& array, std::vector<Bus>& buses);

	BufferLayout shape;
	size_t sampleBytes;
	size_t channelBytes;   // samples only
	size_t guard;          // bytes before the samples (and at least as many after)
	size_t stride;         // front guard, samples, rear guard
	std::vector<std::uint8_t> storage;
	std::uint8_t* tail {nullptr}; // the zone after the last channel
	size_t tailBytes {0};
	std::vector<Bus> inputBuses;
	std::vector<Bus> outputBuses;
	std::vector<Steinberg::Vst::AudioBusBuffers> inputArray;  // guard, buses, guard
	std::vector<Steinberg::Vst::AudioBusBuffers> outputArray;
	Steinberg::Vst::IParameterChanges* inputChanges {nullptr};
	Steinberg::Vst::IParameterChanges* outputChanges {nullptr};
	Steinberg::Vst::ProcessContext* processContext {nullptr};
	Steinberg::int32 processMode {Steinberg::Vst::kRealtime};
	Steinberg::Vst::ProcessData processData;
};

} // namespace kvhost
