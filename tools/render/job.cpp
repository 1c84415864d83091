#include "job.h"

#include "app.h"
#include "audiofile.h"
#include "demo.h"
#include "loudness.h"
#include "measuring.h"
#include "pendingfile.h"
#include "plot.h"
#include "renderer.h"
#include "vstpreset.h"

#include "plugparamids.h"

#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace kvrender {

namespace {

namespace ids = Steinberg::Vst;

// Trial passes that a delivery search usually takes, for the progress bar: with True Peak
// holding the ceiling at the limit only the gain is searched, and one measured pass is
// usually followed by the one that is kept.
constexpr int kExpectedSearchPasses = 3;
constexpr int kExpectedGainPasses = 1;

struct JobFailure
{
	int status;
	std::string message;
};

std::unique_ptr<AudioSource> openSource (const JobSpec& spec)
{
	if (spec.input.empty ())
		return std::make_unique<DemoSource> ();
	std::string error;
	auto source = SndfileSource::open (spec.input, error);
	if (!source)
		throw JobFailure {kExitFailed, error};
	return source;
}

/** Reads the input once to its end and measures it (without the gain) into 'meter', keeping its
    samples in 'kept' when they fit: a delivery search renders it several times. */
void measureInput (AudioSource& source, const JobSpec& spec, LoudnessMeter& meter, bool aside,
                   std::unique_ptr<KeptAudio>& kept, Progress& progress)
{
	constexpr std::int64_t kChunk = 8192;
	kept = KeptAudio::make (source, !spec.input.empty () && fitsInFloat (source.format ()));
	Measuring measuring (nullptr, &meter, nullptr, source.channels (), kChunk, aside);
	std::vector<double> buffer (static_cast<size_t> (kChunk * source.channels ()));
	std::int64_t done = 0;
	std::string error;
	for (;;)
	{
		const std::int64_t got = source.read (buffer.data (), kChunk, error);
		if (got < 0)
			throw JobFailure {kExitFailed, error};
		if (got == 0)
			break;
		measuring.add (buffer.data (), nullptr, nullptr, got);
		if (kept)
			kept->append (buffer.data (), got);
		progress.update (done += got);
	}
	measuring.finish ();
}

std::string baseName (const std::string& path)
{
	const auto slash = path.find_last_of ('/');
	return slash == std::string::npos ? path : path.substr (slash + 1);
}

std::string plotSubtitle (const Summary& s)
{
	char text[256];
	std::snprintf (text, sizeof (text),
	               "gain %+.1f dB, ceiling %.1f dB, release %.0f ms, %s knee, look-ahead %s%s%s  |  %.0f Hz, %d-bit processing",
	               s.settings.gainDb, s.settings.ceilingDb, s.settings.releaseMs, s.settings.softKnee ? "soft" : "hard",
	               s.settings.lookAhead ? "on" : "off", s.settings.truePeak.value_or (false) ? ", true peak" : "",
	               s.settings.bypass ? ", bypassed" : "", s.sampleRate,
	               s.used64 ? 64 : 32);
	return text;
}

/** Deactivates the effect however the pass ends. */
struct Started
{
	Effect& effect;
	~Started () { effect.stop (); }
};

/** Which word-length reduction the output gets, and why. */
struct Reduction
{
	int bits {0};        // 16 or 24: quantized here; 0: written as it is
	bool dither {false};
	std::string note;    // why there is no dither
};

Reduction chooseReduction (int outputFormat, int inputBits, bool bypass, DitherMode mode)
{
	Reduction r;
	const int outBits = integerBits (outputFormat);
	if (outBits != 16 && outBits != 24)
	{
		r.note = isFloatEncoding (outputFormat) ? "float output" : std::to_string (outBits) + "-bit integer output";
		return r;
	}
	r.bits = outBits;
	if (mode == DitherMode::kNone)
		r.note = "--dither none";
	else if (bypass && inputBits > 0 && inputBits <= outBits)
		r.note = "bypassed: the input's samples pass unchanged, no bits are lost";
	else
		r.dither = true;
	return r;
}

std::unique_ptr<PendingFile> pendingPreset (const std::string& path, const std::string& classId,
                                            const std::vector<std::uint8_t>& state, std::string& error)
{
	auto file = PendingFile::create (path, error);
	if (!file)
		return nullptr;
	kvpreset::Preset preset;
	preset.classId = classId;
	preset.componentState = state;
	const auto bytes = kvpreset::serialize (preset);
	const std::uint8_t* at = bytes.data ();
	size_t left = bytes.size ();
	while (left > 0)
	{
		const ssize_t n = ::write (file->fd (), at, left);
		if (n <= 0)
		{
			error = "writing the preset '" + path + "' failed";
			return nullptr;
		}
		at += n;
		left -= static_cast<size_t> (n);
	}
	return file;
}

void runJob (const JobSpec& spec, const JobPlan& plan, Effect& effect, Progress& progress, JobOutcome& outcome)
{
	std::string error;
	std::unique_ptr<AudioSource> source = openSource (spec);
	const int channels = source->channels ();
	if (channels < 1 || channels > 2)
		throw JobFailure {kExitFailed, "'" + spec.input + "' has " + std::to_string (channels) +
		                                   " channels: kv Tarvic is a stereo limiter, it takes mono and stereo files"};
	const double rate = source->sampleRate ();
	const std::int64_t frames = source->frames ();
	const int inputFormat = source->format ();
	const int outputFormat = chooseOutputFormat (inputFormat, channels, spec.output, plan.container, plan.encoding, error);
	if (!outputFormat)
		throw JobFailure {kExitUsage, error};
	const bool use64 = effect.canProcess64 () && plan.sampleSize != SampleSize::k32;
	// The demo's samples lie on no integer grid.
	const Reduction reduction = chooseReduction (outputFormat, spec.input.empty () ? 0 : integerBits (inputFormat),
	                                             plan.settings.bypass, plan.dither);

	// The plot is opened before rendering, so that a bad folder costs no rendering time.
	std::unique_ptr<PendingFile> plotFile;
	if (!spec.plot.empty () && !(plotFile = PendingFile::create (spec.plot, error)))
		throw JobFailure {kExitFailed, error};

	// A delivery search measures the input once, before its passes (the input's figures with a
	// gain are its figures plus the gain), and keeps it in memory for them when it fits. A
	// plain render measures the input on the way.
	std::optional<DeliverySearch> search;
	std::unique_ptr<KeptAudio> kept;
	std::optional<LoudnessMeter> inputMeter;
	int measuringPasses = 0;
	// With True Peak on, the peaks between the samples are held at the ceiling, so the ceiling
	// stays at the true-peak limit and only the gain is searched.
	const bool peakHeld = plan.settings.truePeak.value_or (false);
	if (plan.goal.any ())
	{
		// The measuring read, the trials and the final pass.
		progress.expect (2 + (peakHeld ? kExpectedGainPasses : kExpectedSearchPasses), true);
		progress.startPass (0, frames, rate);
		inputMeter.emplace (channels, rate, frames);
		measureInput (*source, spec, *inputMeter, plan.measureAside, kept, progress);
		measuringPasses = 1;
		const LoudnessFigures measured = inputMeter->figures ();
		search.emplace (plan.goal, plan.gain, plan.ceiling, measured.integrated, levelDb (measured.truePeak), peakHeld);
		if (search->refused ())
			throw JobFailure {kExitFailed, search->reason ()};
	}
	// A search tries settings in trial passes, which only measure the output as the plug-in gives
	// it (nothing dithered, written or analysed), and renders the settings that meet the goal
	// once more in full, measuring what it writes: when that misses the goal after all (by the
	// dither's last bit), the search goes on. With the peak held, only the first pass, at a gain
	// guessed from the input alone, is a trial when a gain is searched, and only when that gain
	// takes the input into the limiter (below it, with a hard knee, the output is the input with
	// the gain, as loud as the guess says): the passes after it render settings worked out from
	// a measured pass, which usually meet the goal, and so are rendered in full straight away
	// (one that misses is dropped like a trial).
	const bool gainSearched = plan.goal.loudness && !plan.gain.fixed;
	bool trial = search.has_value () &&
	             (!peakHeld || (gainSearched && (plan.settings.softKnee || search->reachesCeiling ())));
	int trials = 0;
	std::unique_ptr<PendingFile> audioFile;
	for (int pass = 1;; ++pass)
	{
		if (kept)
			source = kept->reader ();
		else if (pass > 1 || search)
			source = openSource (spec);
		auto parameters = plan.parameters;
		Settings used = plan.settings;
		if (search)
		{
			for (auto& [id, value] : parameters)
			{
				if (id == ids::kGainId)
					value = std::clamp (effect.plainToNormalized (id, search->gainDb ()), 0.0, 1.0);
				else if (id == ids::kPeakCeilingId)
					value = std::clamp (effect.plainToNormalized (id, search->ceilingDb ()), 0.0, 1.0);
				else
					continue;
				(id == ids::kGainId ? used.gainDb : used.ceilingDb) = effect.normalizedToPlain (id, value);
			}
		}

		// A new temporary for every pass that writes; the last one's goes with it.
		std::unique_ptr<AudioSink> sink;
		if (trial)
			sink = std::make_unique<DiscardingSink> ();
		else
		{
			audioFile = PendingFile::create (spec.output, error);
			if (!audioFile || !(sink = SndfileSink::open (audioFile->release (), outputFormat, channels,
			                                              static_cast<int> (rate), error)))
				throw JobFailure {kExitFailed, error};
		}
		// Every pass on an instance as new as the first one's, so that the file the last one
		// writes is the file that its settings give.
		if ((pass > 1 && !effect.renew (error)) || !effect.start (rate, plan.blockSize, use64, error))
			throw JobFailure {kExitFailed, error};
		Started started {effect};

		const double gainDb = used.bypass ? 0.0 : used.gainDb;
		if (!search)
			inputMeter.emplace (channels, rate, frames);
		LoudnessMeter outputMeter (channels, rate, frames);
		RenderSettings settings;
		settings.blockSize = plan.blockSize;
		settings.use64 = use64;
		settings.delay = effect.outputDelay (used.bypass);
		settings.parameters = parameters;
		settings.outputBits = reduction.bits;
		settings.dither = reduction.dither;
		settings.inputMeter = search ? nullptr : &*inputMeter;
		settings.outputMeter = &outputMeter;
		settings.measureAside = plan.measureAside;
		settings.trial = trial;

		Analysis analysis (std::pow (10.0, gainDb / 20.0), frames, plotFile ? kPlotColumns : 0);
		analysis.setCeiling (used.bypass ? 0.0 : std::pow (10.0, used.ceilingDb / 20.0));
		RenderResult result;
		progress.startPass (pass, frames + settings.delay, rate);
		if (!render (*source, *sink, effect, settings, analysis, progress, result, error))
			throw JobFailure {kExitFailed, error};
		effect.stop ();
		if (!sink->close (error))
			throw JobFailure {kExitFailed, error};
		const LoudnessMeter& inputMeasured = *inputMeter;
		const LoudnessMeter& outputMeasured = outputMeter;
		const LoudnessFigures outputLoudness = outputMeasured.figures ();

		if (search)
		{
			const auto verdict = search->judge ({outputLoudness.integrated, levelDb (outputLoudness.truePeak)});
			if (verdict == DeliverySearch::Verdict::kCannot)
				throw JobFailure {kExitFailed, search->reason ()};
			const bool wasTrial = trial;
			const bool again = verdict == DeliverySearch::Verdict::kAgain;
			trials += wasTrial || again ? 1 : 0;
			// Missed: trials again (with the peak held, full renders). Met in a trial: the same
			// settings once more, in full.
			trial = again && !peakHeld;
			if (again || wasTrial)
				continue;
		}

		Summary& summary = outcome.summary;
		summary = makeSummary (analysis);
		summary.settings = used;
		summary.input = spec.input;
		summary.output = spec.output;
		summary.plot = spec.plot;
		summary.plugin = plan.bundle;
		summary.pluginName = effect.name ();
		summary.inputFormat = spec.input.empty () ? "demo signal" : describeFormat (inputFormat);
		summary.outputFormat = describeFormat (outputFormat);
		summary.sampleRate = rate;
		summary.channels = channels;
		summary.frames = result.outputFrames;
		summary.used64 = use64;
		summary.blockSize = plan.blockSize;
		summary.latency = effect.latencySamples ();
		summary.compensated = settings.delay;
		summary.inputLoudness = withGain (inputMeasured.figures (), gainDb);
		summary.outputLoudness = outputLoudness;
		summary.inputGainDb = gainDb;
		summary.dither = reduction.dither ? "tpdf" : "none";
		summary.ditherBits = reduction.dither ? reduction.bits : 0;
		summary.ditherNote = reduction.note;
		summary.preset = plan.presetRead;
		summary.targetLufs = plan.goal.loudness;
		summary.maxTruePeak = plan.goal.truePeak;
		summary.renderPasses = pass;
		summary.measuringPasses = measuringPasses;
		summary.trialPasses = trials;
		summary.lookAheadForDelivery = plan.lookAheadForDelivery;
		summary.truePeakForDelivery = plan.truePeakForDelivery;
		summary.ceilingSearched = plan.goal.truePeak && !peakHeld && !plan.ceiling.fixed;

		if (plotFile)
		{
			PlotData plot;
			plot.columns = analysis.columns ();
			plot.seconds = static_cast<double> (result.inputFrames) / rate;
			plot.ceilingDb = used.ceilingDb;
			plot.gainDb = summary.inputGainDb;
			plot.bypass = used.bypass;
			plot.inputShortTerm = inputMeasured.shortTerm ();
			for (float& v : plot.inputShortTerm)
				v += static_cast<float> (gainDb);
			plot.outputShortTerm = outputMeasured.shortTerm ();
			plot.loudnessStep = outputMeasured.step ();
			plot.targetLufs = plan.goal.loudness;
			plot.title = "kv Tarvic: " + (spec.input.empty () ? std::string ("demo signal") : baseName (spec.input)) +
			             " \u2192 " + baseName (spec.output);
			plot.subtitle = plotSubtitle (summary);
			if (!writePlot (*plotFile, plot, error))
				throw JobFailure {kExitFailed, error};
		}
		std::unique_ptr<PendingFile> presetFile;
		if (!spec.savePreset.empty ())
		{
			std::vector<std::uint8_t> state;
			if (!effect.saveState (state, error) ||
			    !(presetFile = pendingPreset (spec.savePreset, effect.classId (), state, error)))
				throw JobFailure {kExitFailed, error};
			summary.savedPreset = spec.savePreset;
		}
		// Everything is written: now the files appear under their names.
		if (!audioFile->commit (error) || (plotFile && !plotFile->commit (error)) ||
		    (presetFile && !presetFile->commit (error)))
			throw JobFailure {kExitFailed, error};
		return;
	}
}

} // namespace

JobOutcome renderJob (const JobSpec& spec, const JobPlan& plan, Effect& effect, Progress& progress)
{
	JobOutcome outcome;
	try
	{
		runJob (spec, plan, effect, progress, outcome);
	}
	catch (const JobFailure& failure)
	{
		outcome.status = failure.status;
		outcome.error = failure.message;
	}
	catch (const std::exception& e)
	{
		outcome.status = kExitFailed;
		outcome.error = e.what ();
	}
	progress.finish ();
	return outcome;
}

bool settingsState (Effect& effect, const JobPlan& plan, std::vector<std::uint8_t>& state, std::string& error)
{
	const bool use64 = effect.canProcess64 () && plan.sampleSize != SampleSize::k32;
	if (!effect.start (48000.0, 1, use64, error))
		return false;
	{
		Started started {effect};
		for (const auto& [id, value] : plan.parameters)
			effect.setParameter (id, value);
		for (int c = 0; c < 2; ++c)
		{
			if (use64)
				static_cast<double*> (effect.inputChannel (c))[0] = 0.0;
			else
				static_cast<float*> (effect.inputChannel (c))[0] = 0.0f;
		}
		if (!effect.process (1))
		{
			error = "the plug-in failed to process a block";
			return false;
		}
	}
	return effect.saveState (state, error);
}

bool writePreset (const std::string& path, const std::string& classId, const std::vector<std::uint8_t>& state,
                  std::string& error)
{
	auto file = pendingPreset (path, classId, state, error);
	return file && file->commit (error);
}

} // namespace kvrender
