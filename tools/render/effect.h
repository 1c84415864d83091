// What the renderer needs of a plug-in: parameter information and
// conversions, a stereo processing set-up, blocks of audio in and out, and the
// output parameter values that the plug-in reports after each block. The
// VST 3 implementation lives in vst3effect.h; tests drive the render loop
// with simple stand-ins.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvrender {

using ParamId = std::uint32_t;

struct ParamInfo
{
	std::string title;
	std::string units;
	double minPlain {0.0}; // plain value at normalized 0
	double maxPlain {1.0}; // plain value at normalized 1
	std::string minText;   // the plug-in's own display of those two values
	std::string maxText;
	double defaultNormalized {0.0};
	int stepCount {0};
};

/** One output parameter value that the plug-in sent during a block (the block's last point). */
struct ReceivedValue
{
	ParamId id {0};
	double value {0.0};
};

class Effect
{
public:
	virtual ~Effect () = default;

	/** A short name for messages ("kv Tarvic 2.0.0"). */
	virtual std::string name () const = 0;
	/** False when the plug-in has no parameter with this id. */
	virtual bool paramInfo (ParamId id, ParamInfo& info) const = 0;
	virtual double plainToNormalized (ParamId id, double plain) const = 0;
	virtual double normalizedToPlain (ParamId id, double normalized) const = 0;
	virtual bool canProcess64 () const = 0;

	/** Stereo in, stereo out, offline processing at 'sampleRate' in blocks of at most
	    'maxBlock' samples, 64-bit samples when 'use64'. Activates the plug-in. */
	virtual bool start (double sampleRate, int maxBlock, bool use64, std::string& error) = 0;
	/** The latency that the plug-in reports once started. */
	virtual int latencySamples () const = 0;
	/** How many samples the output lags the input with these settings: the reported
	    latency, unless the plug-in is known to bypass without its delay. */
	virtual int outputDelay (bool bypassed) const = 0;

	/** Queues a parameter value for the next block (sample offset 0). */
	virtual void setParameter (ParamId id, double normalized) = 0;
	/** Channel 0 or 1 of the input and output buffers: float* for 32-bit processing,
	    double* for 64-bit. Valid after start (). */
	virtual void* inputChannel (int channel) = 0;
	virtual const void* outputChannel (int channel) const = 0;
	/** Processes 'numSamples' (1 to maxBlock) samples. No allocation. */
	virtual bool process (int numSamples) = 0;
	/** The output parameter values of the last block. */
	virtual int receivedCount () const = 0;
	virtual ReceivedValue received (int index) const = 0;

	/** Deactivates; the destructor does it too. */
	virtual void stop () = 0;
	/** Replaces the plug-in with a new instance of it, as a host inserts one, so that a render
	    that follows starts from what a first one starts from (an instance that was active before
	    may carry over what its processing glides from). Stopped. False, with 'error', when no new
	    instance can be made. */
	virtual bool renew (std::string& error) = 0;

	/** The component's class ID as hosts write it in presets (32 hexadecimal digits). */
	virtual std::string classId () const = 0;
	/** The component's state, as a host saves it (with the settings of the last block). */
	virtual bool saveState (std::vector<std::uint8_t>& state, std::string& error) = 0;
	/** A saved component state handed to the component and to its edit controller, as a
	    host does when it loads a preset. False, with 'error', when either refuses it. */
	virtual bool loadState (const std::vector<std::uint8_t>& state, std::string& error) = 0;
	/** The edit controller's normalized value of a parameter (after loadState: the state's). */
	virtual double parameterValue (ParamId id) const = 0;
};

} // namespace kvrender
