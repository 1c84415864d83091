#include "app.h"

#include "analysis.h"
#include "audiofile.h"
#include "bundlepath.h"
#include "demo.h"
#include "options.h"
#include "pendingfile.h"
#include "plot.h"
#include "progress.h"
#include "renderer.h"
#include "summary.h"

#include "plugparamids.h"
#include "version.h"

#include <cmath>
#include <sndfile.h>

namespace kvrender {

namespace {

namespace ids = Steinberg::Vst;

constexpr const char* kProgram = "kv-tarvic-render";

struct Failure
{
	int status;
	std::string message;
};

std::string titleOf (ParamId id)
{
	std::string s;
	for (const auto* c = ids::kParamTable[id].title; *c; ++c)
		s += static_cast<char> (*c);
	return s;
}

/** The parameters the renderer relies on must be the ones it expects: a bundle of another
    plug-in (or of an incompatible version) is refused before anything is rendered. */
void checkParameters (const Effect& effect, const std::string& bundle)
{
	for (ParamId id : {ids::kReleaseId, ids::kPeakCeilingId, ids::kGainId, ids::kSoftKneeId, ids::kLookAheadId,
	                   ids::kVuInId, ids::kVuOutId, ids::kOverInId, ids::kOverOutId, ids::kAboveId, ids::kBypassId})
	{
		ParamInfo info;
		const std::string expected = titleOf (id);
		if (!effect.paramInfo (id, info))
			throw Failure {kExitFailed, "the plug-in in '" + bundle + "' has no parameter " + std::to_string (id) +
			                                " (\"" + expected + "\"): it is not kv Tarvic"};
		if (info.title != expected)
			throw Failure {kExitFailed, "the plug-in in '" + bundle + "' calls parameter " + std::to_string (id) +
			                                " \"" + info.title + "\", not \"" + expected + "\": it is not kv Tarvic"};
	}
}

struct ContinuousSetting
{
	const char* option;
	ParamId id;
	std::optional<double> Options::*value;
	double Settings::*used;
};

struct SwitchSetting
{
	const char* option;
	ParamId id;
	std::optional<bool> Options::*value;
	bool Settings::*used;
};

const ContinuousSetting kContinuous[] = {
	{"--release-ms", ids::kReleaseId, &Options::releaseMs, &Settings::releaseMs},
	{"--ceiling-db", ids::kPeakCeilingId, &Options::ceilingDb, &Settings::ceilingDb},
	{"--gain-db", ids::kGainId, &Options::gainDb, &Settings::gainDb},
};

const SwitchSetting kSwitches[] = {
	{"--soft-knee", ids::kSoftKneeId, &Options::softKnee, &Settings::softKnee},
	{"--look-ahead", ids::kLookAheadId, &Options::lookAhead, &Settings::lookAhead},
	{"--bypass", ids::kBypassId, &Options::bypass, &Settings::bypass},
};

std::string numberText (double v)
{
	char text[64];
	std::snprintf (text, sizeof (text), "%g", v);
	return text;
}

/** Plain values through the controller's conversion; unset ones at the plug-in's defaults. */
std::vector<std::pair<ParamId, double>> convertSettings (const Options& options, const Effect& effect,
                                                         Settings& used)
{
	std::vector<std::pair<ParamId, double>> list;
	for (const auto& s : kContinuous)
	{
		ParamInfo info;
		effect.paramInfo (s.id, info);
		double normalized = info.defaultNormalized;
		if (const auto& plain = options.*s.value)
		{
			const double lo = std::min (info.minPlain, info.maxPlain);
			const double hi = std::max (info.minPlain, info.maxPlain);
			if (!(*plain >= lo && *plain <= hi))
				throw Failure {kExitUsage, std::string (s.option) + " must be between " + info.minText + " and " +
				                               info.maxText + (info.units.empty () ? "" : " " + info.units) +
				                               ", not " + numberText (*plain)};
			normalized = std::clamp (effect.plainToNormalized (s.id, *plain), 0.0, 1.0);
		}
		used.*s.used = effect.normalizedToPlain (s.id, normalized);
		list.emplace_back (s.id, normalized);
	}
	for (const auto& s : kSwitches)
	{
		ParamInfo info;
		effect.paramInfo (s.id, info);
		double normalized = info.defaultNormalized;
		if (const auto& on = options.*s.value)
			normalized = effect.plainToNormalized (s.id, *on ? 1.0 : 0.0);
		used.*s.used = normalized > 0.5;
		list.emplace_back (s.id, normalized);
	}
	return list;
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
	               "gain %+.1f dB, ceiling %.1f dB, release %.0f ms, %s knee, look-ahead %s%s  |  %.0f Hz, %d-bit processing",
	               s.settings.gainDb, s.settings.ceilingDb, s.settings.releaseMs, s.settings.softKnee ? "soft" : "hard",
	               s.settings.lookAhead ? "on" : "off", s.settings.bypass ? ", bypassed" : "", s.sampleRate,
	               s.used64 ? 64 : 32);
	return text;
}

int runChecked (const std::vector<std::string>& args, const EffectLoader& loader, std::FILE* out)
{
	Options options;
	if (std::string problem = parseOptions (args, options); !problem.empty ())
		throw Failure {kExitUsage, problem};
	if (options.help)
	{
		std::fputs (usageText ().c_str (), out);
		return kExitOk;
	}
	if (options.version)
	{
		std::fprintf (out, "%s %s\n", kProgram, KV_VERSION_STR);
		return kExitOk;
	}

	std::string error;
	std::unique_ptr<AudioSource> source;
	if (options.demo)
		source = std::make_unique<DemoSource> ();
	else if (!(source = SndfileSource::open (options.input, error)))
		throw Failure {kExitFailed, error};
	const int channels = source->channels ();
	if (channels < 1 || channels > 2)
		throw Failure {kExitFailed, "'" + options.input + "' has " + std::to_string (channels) +
		                                " channels: kv Tarvic is a stereo limiter, it takes mono and stereo files"};
	const double rate = source->sampleRate ();
	const int outputFormat =
		chooseOutputFormat (source->format (), channels, options.output, options.container, options.encoding, error);
	if (!outputFormat)
		throw Failure {kExitUsage, error};

	const std::string bundle = options.plugin.empty () ? findBundle (error) : options.plugin;
	if (bundle.empty ())
		throw Failure {kExitFailed, error};
	std::unique_ptr<Effect> effect = loader (bundle, error);
	if (!effect)
		throw Failure {kExitFailed, error};
	checkParameters (*effect, bundle);

	Summary summary;
	const auto parameters = convertSettings (options, *effect, summary.settings);

	bool use64 = effect->canProcess64 ();
	if (options.sampleSize == SampleSize::k32)
		use64 = false;
	else if (options.sampleSize == SampleSize::k64 && !use64)
		throw Failure {kExitUsage, "the plug-in does not process 64-bit samples: use --sample-size 32 or auto"};

	// Both outputs are opened before rendering, so that a bad folder costs no rendering time.
	auto audioFile = PendingFile::create (options.output, error);
	if (!audioFile)
		throw Failure {kExitFailed, error};
	std::unique_ptr<PendingFile> plotFile;
	if (!options.plot.empty () && !(plotFile = PendingFile::create (options.plot, error)))
		throw Failure {kExitFailed, error};

	if (!effect->start (rate, options.blockSize, use64, error))
		throw Failure {kExitFailed, error};

	auto sink = SndfileSink::open (audioFile->release (), outputFormat, channels, static_cast<int> (rate), error);
	if (!sink)
		throw Failure {kExitFailed, error};

	RenderSettings settings;
	settings.blockSize = options.blockSize;
	settings.use64 = use64;
	settings.delay = effect->outputDelay (summary.settings.bypass);
	settings.parameters = parameters;

	const double gain = summary.settings.bypass ? 1.0 : std::pow (10.0, summary.settings.gainDb / 20.0);
	Analysis analysis (gain, source->frames (), plotFile ? kPlotColumns : 0);
	Progress progress (!options.quiet, source->frames () + settings.delay, rate);
	RenderResult result;
	if (!render (*source, *sink, *effect, settings, analysis, progress, result, error))
		throw Failure {kExitFailed, error};
	effect->stop ();
	if (!sink->close (error))
		throw Failure {kExitFailed, error};

	const Settings used = summary.settings;
	summary = makeSummary (analysis);
	summary.settings = used;
	summary.input = options.demo ? "" : options.input;
	summary.output = options.output;
	summary.plot = options.plot;
	summary.plugin = bundle;
	summary.pluginName = effect->name ();
	summary.inputFormat = options.demo ? "demo signal" : describeFormat (source->format ());
	summary.outputFormat = describeFormat (outputFormat);
	summary.sampleRate = rate;
	summary.channels = channels;
	summary.frames = result.outputFrames;
	summary.used64 = use64;
	summary.blockSize = options.blockSize;
	summary.latency = effect->latencySamples ();
	summary.compensated = settings.delay;

	if (plotFile)
	{
		PlotData plot;
		plot.columns = analysis.columns ();
		plot.seconds = static_cast<double> (result.inputFrames) / rate;
		plot.ceilingDb = used.ceilingDb;
		plot.gainDb = used.bypass ? 0.0 : used.gainDb;
		plot.bypass = used.bypass;
		plot.title = "kv Tarvic: " + (options.demo ? std::string ("demo signal") : baseName (options.input)) +
		             " \u2192 " + baseName (options.output);
		plot.subtitle = plotSubtitle (summary);
		if (!writePlot (*plotFile, plot, error))
			throw Failure {kExitFailed, error};
	}
	if (!audioFile->commit (error) || (plotFile && !plotFile->commit (error)))
		throw Failure {kExitFailed, error};

	const std::string report = options.json ? formatJson (summary) : formatText (summary);
	std::fputs (report.c_str (), out);
	std::fflush (out);
	return kExitOk;
}

} // namespace

int run (const std::vector<std::string>& args, const EffectLoader& loader, std::FILE* out, std::FILE* err)
{
	try
	{
		return runChecked (args, loader, out);
	}
	catch (const Failure& failure)
	{
		std::fprintf (err, "%s: %s\n", kProgram, failure.message.c_str ());
		return failure.status;
	}
	catch (const std::exception& e)
	{
		std::fprintf (err, "%s: %s\n", kProgram, e.what ());
		return kExitFailed;
	}
}

} // namespace kvrender
