/*
 * Turns a command line into renders: it parses the options and answers help, version and preset
 * listings at once. For anything else it loads one plug-in instance per worker and checks that
 * each has the expected parameters. It then builds one JobPlan from a preset (if any) and the
 * options, using the first instance's value conversion, and may save those settings as a preset.
 * runJobs shares the jobs among the instances while drawing progress and reporting failures as
 * they happen. Errors travel as Failure exceptions up to run, which prints them and returns their
 * status; the summary is printed as text or JSON, for one render or a batch.
 */
#include "app.h"

#include "bundlepath.h"
#include "job.h"
#include "options.h"
#include "pendingfile.h"
#include "presetfolders.h"
#include "summary.h"
#include "vstpreset.h"

#include "plugcids.h"
#include "plugparamids.h"
#include "version.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace kvrender {

namespace {

namespace ids = Steinberg::Vst;

constexpr const char* kProgram = "kv-tarvic-render";

// Thrown from anywhere below runChecked and caught only in run, which prints 'message' after the
// program's name and returns 'status' as the exit status.
struct Failure
{
	int status;
	std::string message;
};

// Each character of the parameter table's title is cast to char, so the result can be compared
// with the title the loaded plug-in reports.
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
	// The parameters this program sets or reads. The True Peak switch is left out because it is
	// optional; hasTruePeak checks it separately.
	for (ParamId id : {ids::kReleaseId, ids::kPeakCeilingId, ids::kGainId, ids::kSoftKneeId, ids::kLookAheadId,
	                   ids::kVuInId, ids::kVuOutId, ids::kOverInId, ids::kOverOutId, ids::kAboveId, ids::kBypassId})
	{
		ParamInfo info;
		const std::string expected = titleOf (id);
		// A missing id and a known id under another title are refused with different messages.
		if (!effect.paramInfo (id, info))
			throw Failure {kExitFailed, "the plug-in in '" + bundle + "' has no parameter " + std::to_string (id) +
			                                " (\"" + expected + "\"): it is not kv Tarvic"};
		if (info.title != expected)
			throw Failure {kExitFailed, "the plug-in in '" + bundle + "' calls parameter " + std::to_string (id) +
			                                " \"" + info.title + "\", not \"" + expected + "\": it is not kv Tarvic"};
	}
}

// Links a command-line option to a parameter id through member pointers: 'value' selects the
// Options field the user may have set, and 'used' selects the Settings field that receives the
// plain value the render uses. convertSettings and readPreset walk these tables.
struct ContinuousSetting
{
	const char* option;
	ParamId id;
	std::optional<double> Options::*value;
	double Settings::*used;
};

// The same link for on/off parameters. 'used' may be null, and convertSettings writes the True
// Peak result to Settings::truePeak directly.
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

// The True Peak switch, which kv Tarvic builds from before it lack: the renderer sends it only to
// a plug-in that has it.
constexpr ParamId kTruePeakParam = ids::kTruePeakId;

const SwitchSetting kSwitches[] = {
	{"--soft-knee", ids::kSoftKneeId, &Options::softKnee, &Settings::softKnee},
	{"--look-ahead", ids::kLookAheadId, &Options::lookAhead, &Settings::lookAhead},
	{"--true-peak", kTruePeakParam, &Options::truePeak, nullptr}, // Settings::truePeak: none without the switch
	{"--bypass", ids::kBypassId, &Options::bypass, &Settings::bypass},
};

/** Whether the plug-in has the True Peak switch. */
bool hasTruePeak (const Effect& effect)
{
	// Both the id and its title must match, so a plug-in that uses this id for something else
	// counts as lacking the switch.
	ParamInfo info;
	return effect.paramInfo (kTruePeakParam, info) && info.title == titleOf (kTruePeakParam);
}

// %g keeps messages short: 1.5 is shown as "1.5", not "1.500000".
std::string numberText (double v)
{
	char text[64];
	std::snprintf (text, sizeof (text), "%g", v);
	return text;
}

/** Plain values through the controller's conversion; unset ones at 'base' (the preset's
    values, else the plug-in's defaults). */
void convertSettings (const Options& options, const Effect& effect, const std::map<ParamId, double>& base,
                      JobPlan& plan)
{
	// Each continuous parameter starts at the preset's normalized value, or else at the plug-in's
	// default. A value given on the command line replaces it.
	for (const auto& s : kContinuous)
	{
		ParamInfo info;
		effect.paramInfo (s.id, info);
		const auto preset = base.find (s.id);
		double normalized = preset != base.end () ? preset->second : info.defaultNormalized;
		// The range is sorted because a parameter's plain range may run downward.
		const double lo = std::min (info.minPlain, info.maxPlain);
		const double hi = std::max (info.minPlain, info.maxPlain);
		if (const auto& plain = options.*s.value)
		{
			// Written as a negated test so that a NaN, which fails both comparisons, is refused
			// too.
			if (!(*plain >= lo && *plain <= hi))
				throw Failure {kExitUsage, std::string (s.option) + " must be between " + info.minText + " and " +
				                               info.maxText + (info.units.empty () ? "" : " " + info.units) +
				                               ", not " + numberText (*plain)};
			normalized = std::clamp (effect.plainToNormalized (s.id, *plain), 0.0, 1.0);
		}
		// The plain value recorded is the one the normalized value maps back to, not the number
		// typed, so the summary shows what the plug-in is actually given.
		plan.settings.*s.used = effect.normalizedToPlain (s.id, normalized);
		plan.parameters.emplace_back (s.id, normalized);
		if (s.id == ids::kGainId || s.id == ids::kPeakCeilingId)
		{
			SearchSetting& setting = s.id == ids::kGainId ? plan.gain : plan.ceiling;
			// The last field records whether the value came from the command line rather than from
			// a preset or default.
			setting = {plan.settings.*s.used, lo, hi, (options.*s.value).has_value ()};
		}
	}
	const bool truePeakAvailable = hasTruePeak (effect);
	for (const auto& s : kSwitches)
	{
		// Without the switch, no parameter is sent for it. Only an explicit --true-peak is an
		// error, because value_or (false) lets an unset or off option pass.
		if (s.id == kTruePeakParam && !truePeakAvailable)
		{
			if (options.truePeak.value_or (false))
				throw Failure {kExitUsage, "--true-peak needs a kv Tarvic with the True Peak switch (parameter " +
				                               std::to_string (kTruePeakParam) + "), and the plug-in in '" +
				                               plan.bundle + "' has none"};
			continue;
		}
		ParamInfo info;
		effect.paramInfo (s.id, info);
		const auto preset = base.find (s.id);
		double normalized = preset != base.end () ? preset->second : info.defaultNormalized;
		// The delivery defaults below apply only when the option is unset and no preset was read,
		// so a preset's own choice is kept.
		if (const auto& on = options.*s.value)
			normalized = effect.plainToNormalized (s.id, *on ? 1.0 : 0.0);
		else if (s.id == ids::kLookAheadId && base.empty () && (options.targetLufs || options.maxTruePeak))
		{
			// A delivery render looks ahead unless told otherwise: without it, the limiter holds
			// the peaks flat at the ceiling, and a platform's file then carries clipped tops.
			normalized = effect.plainToNormalized (s.id, 1.0);
			// Records whether the conversion really switched look-ahead on, which is read as a
			// normalized value above 0.5.
			plan.lookAheadForDelivery = normalized > 0.5;
		}
		else if (s.id == kTruePeakParam && base.empty () && options.maxTruePeak)
		{
			// A true-peak limit is met by holding the true peak at the ceiling, which can then
			// stay at the limit: no loudness is given away to a lowered ceiling.
			normalized = effect.plainToNormalized (s.id, 1.0);
			plan.truePeakForDelivery = normalized > 0.5;
		}
		// Every switch counts as on above 0.5 normalized; True Peak has no 'used' pointer, so it
		// is stored by name.
		if (s.id == kTruePeakParam)
			plan.settings.truePeak = normalized > 0.5;
		else
			plan.settings.*s.used = normalized > 0.5;
		plan.parameters.emplace_back (s.id, normalized);
	}
}

bool isFile (const std::string& path)
{
	struct stat st {};
	// Only regular files count; a folder or a missing path makes presetPath search by name.
	return ::stat (path.c_str (), &st) == 0 && S_ISREG (st.st_mode);
}

/** Where presets are looked for by name: the user's, then this program's own factory presets,
    then the system's. */
std::vector<std::string> presetSearchFolders () { return kvpreset::presetFolders (ownPresetFolders ()); }

/** --preset's value: an existing file, else a name looked for in the preset folders. */
std::string presetPath (const std::string& given)
{
	// A slash marks a path even when nothing exists there, so readFile then reports the missing
	// file instead of a failed name search.
	if (isFile (given) || given.find ('/') != std::string::npos)
		return given;
	std::string error;
	std::string found = kvpreset::findPreset (given, presetSearchFolders (), error);
	if (found.empty ())
		throw Failure {kExitFailed, error};
	return found;
}

/** The preset's settings, read the way a host loads a preset: its component state handed to
    the plug-in, whose controller then holds the values. */
std::map<ParamId, double> readPreset (const std::string& path, Effect& effect)
{
	// The steps run in order: read the file, check the class ID, save the plug-in's own state,
	// load the preset's state, then read the values back through the plug-in.
	kvpreset::Preset preset;
	std::string error;
	if (!kvpreset::readFile (path, preset, error))
		throw Failure {kExitFailed, error};
	if (!kvpreset::sameClassId (preset.classId, effect.classId ()))
		throw Failure {kExitFailed, "the preset '" + path + "' is for another plug-in (class ID " + preset.classId +
		                                "; kv Tarvic's is " + effect.classId () + ")"};
	std::vector<std::uint8_t> own;
	// The plug-in's own state is saved first only to learn its size. A failed load of a shorter
	// preset (say 40 bytes against 64) is then reported as damaged.
	const bool sized = effect.saveState (own, error);
	if (!effect.loadState (preset.componentState, error))
	{
		std::string message = "the preset '" + path + "' holds a component state of " +
		                      std::to_string (preset.componentState.size ()) + " bytes that " + error;
		if (sized && preset.componentState.size () < own.size ())
			message += " (kv Tarvic's state has " + std::to_string (own.size ()) + " bytes: the preset is damaged)";
		throw Failure {kExitFailed, message};
	}
	std::map<ParamId, double> values;
	// Values are taken only for the parameters in the two tables, and True Peak only when the
	// plug-in has it, so convertSettings finds a base entry exactly where one can apply.
	for (const auto& s : kContinuous)
		values[s.id] = effect.parameterValue (s.id);
	for (const auto& s : kSwitches)
		if (s.id != kTruePeakParam || hasTruePeak (effect))
			values[s.id] = effect.parameterValue (s.id);
	return values;
}

/** --list-presets: what the folders hold, read without loading the plug-in. */
std::vector<ListedPreset> listPresets (const std::vector<std::string>& folders)
{
	// The own class ID comes from the processor's UID at build time, so listing needs no loaded
	// plug-in.
	Steinberg::TUID cid;
	ids::PlugProcessorUID.toTUID (cid);
	const std::string ownClassId = kvpreset::classIdText (cid);
	std::vector<ListedPreset> listed;
	for (const auto& found : kvpreset::listPresets (folders))
	{
		ListedPreset item;
		item.name = found.name;
		item.path = found.path;
		// found.folder indexes 'folders', which gives each preset's folder and, when another
		// folder holds the same name, the folder that takes precedence.
		item.folder = folders[found.folder];
		if (found.shadowedBy)
			item.shadowedBy = folders[*found.shadowedBy];
		kvpreset::Preset preset;
		std::string error;
		if (!kvpreset::readFile (found.path, preset, error))
			item.problem = error;
		else if (!kvpreset::sameClassId (preset.classId, ownClassId))
			item.problem = "it is for another plug-in (class ID " + preset.classId + ")";
		else if (preset.metaInfo)
			item.description = kvpreset::metaInfoValue (*preset.metaInfo, "Comment");
		listed.push_back (std::move (item));
	}
	return listed;
}

std::string baseName (const std::string& path)
{
	// Everything after the last '/', or the whole path when it has none.
	const auto slash = path.find_last_of ('/');
	return slash == std::string::npos ? path : path.substr (slash + 1);
}

/** Where each input of a batch is written; refuses names that collide or an input that
    would be written over. */
std::vector<JobSpec> batchJobs (const Options& options)
{
	// For "/in/a.mix.wav" with suffix "-l" and folder "out", the stem is "a.mix" and the output is
	// "out/a.mix-l.wav". With --format flac it becomes "out/a.mix-l.flac". A name like ".wav",
	// whose only dot is at the start, keeps its whole name as the stem and gets no extension.
	const std::string& folder = options.outputDir;
	std::vector<JobSpec> jobs;
	std::map<std::string, std::string> taken; // output -> input
	for (const auto& input : options.inputs)
	{
		const std::string name = baseName (input);
		const auto dot = name.find_last_of ('.');
		const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr (0, dot);
		std::string extension = dot == std::string::npos || dot == 0 ? "" : name.substr (dot);
		if (!options.container.empty ())
			extension = "." + options.container;
		JobSpec job;
		job.input = input;
		job.output = (folder.back () == '/' ? folder : folder + "/") + stem + options.suffix + extension;
		// 'taken' remembers the first input for each output, so the second input that maps to the
		// same output is refused and both are named.
		if (const auto [at, fresh] = taken.emplace (job.output, input); !fresh)
			throw Failure {kExitUsage, "'" + at->second + "' and '" + input + "' would both be written to '" +
			                               job.output + "': give them different names or --suffix"};
		// Comparing device and inode catches the same file reached by different paths (for
		// example, the output folder equals the input's folder and there is no suffix). This
		// applies only when the output already exists.
		struct stat in {}, out {};
		if (::stat (input.c_str (), &in) == 0 && ::stat (job.output.c_str (), &out) == 0 && in.st_dev == out.st_dev &&
		    in.st_ino == out.st_ino)
			throw Failure {kExitUsage, "'" + input + "' would be written over itself: choose another --output-dir "
			                                           "or give a --suffix"};
		jobs.push_back (job);
	}

	// The folder is made only after every name has been checked. mkdir makes one level, so a
	// missing parent folder makes this fail.
	struct stat st {};
	if (::stat (folder.c_str (), &st) != 0)
	{
		if (::mkdir (folder.c_str (), 0777) != 0)
			throw Failure {kExitFailed, "cannot make the output folder '" + folder + "': " + std::strerror (errno)};
	}
	else if (!S_ISDIR (st.st_mode))
		throw Failure {kExitFailed, "--output-dir '" + folder + "' is not a folder"};
	return jobs;
}

/** Runs the jobs on 'effects.size ()' threads, each with its own plug-in instance, and shows
    one progress bar. 'failed' is called on this thread for each job that fails, as it does. */
std::vector<JobOutcome> runJobs (const std::vector<JobSpec>& jobs, const JobPlan& plan,
                                 std::vector<std::unique_ptr<Effect>>& effects, ProgressBoard& board,
                                 const std::function<void (size_t, const JobOutcome&)>& failed)
{
	// Each outcome slot is written by one worker only. Its 'done' flag is stored with release
	// after the write, and the main thread loads it with acquire, so it reads the finished
	// outcome.
	std::vector<JobOutcome> outcomes (jobs.size ());
	std::unique_ptr<std::atomic<bool>[]> done (new std::atomic<bool>[jobs.size ()]);
	for (size_t i = 0; i < jobs.size (); ++i)
		done[i].store (false);
	// fetch_add hands each job index to exactly one worker, and a worker stops once the indices
	// pass the end.
	std::atomic<size_t> next {0};
	std::mutex mutex;
	std::condition_variable changed;
	size_t finished = 0;

	std::vector<std::thread> workers;
	for (auto& effect : effects)
		workers.emplace_back ([&, instance = effect.get ()] {
			for (size_t i; (i = next.fetch_add (1)) < jobs.size ();)
			{
				Progress progress (board, static_cast<int> (i));
				outcomes[i] = renderJob (jobs[i], plan, *instance, progress);
				done[i].store (true, std::memory_order_release);
				// 'finished' is counted under the mutex and the main thread is woken, so it can
				// stop waiting before its 100 ms timeout.
				std::lock_guard<std::mutex> lock (mutex);
				++finished;
				changed.notify_one ();
			}
		});

	std::vector<bool> reported (jobs.size (), false);
	// The main thread wakes on a notification or every 100 ms, reports each newly finished failure
	// exactly once, and redraws the progress bar.
	for (;;)
	{
		bool all = false;
		{
			std::unique_lock<std::mutex> lock (mutex);
			changed.wait_for (lock, std::chrono::milliseconds (100));
			// 'all' is taken before the scan, so the pass that sees every job finished still
			// reports the last failures before the loop ends.
			all = finished == jobs.size ();
		}
		for (size_t i = 0; i < jobs.size (); ++i)
			if (!reported[i] && done[i].load (std::memory_order_acquire))
			{
				reported[i] = true;
				if (outcomes[i].status != kExitOk)
				{
					// The bar is cleared before the callback prints, so the message is not drawn
					// over it.
					board.clear ();
					failed (i, outcomes[i]);
				}
			}
		if (all)
			break;
		board.draw ();
	}
	// Every index has been handed out by now, so each worker is leaving its loop and join returns.
	for (auto& w : workers)
		w.join ();
	board.clear ();
	return outcomes;
}

// Help, version and the preset list return before any plug-in is loaded. Everything else needs a
// bundle, instances and a plan, in that order.
int runChecked (const std::vector<std::string>& args, const EffectLoader& loader, std::FILE* out, std::FILE* err)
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
	if (options.listPresets)
	{
		const auto folders = presetSearchFolders ();
		std::fputs (formatPresetList (folders, listPresets (folders), options.json).c_str (), out);
		return kExitOk;
	}

	// Before any thread starts: an interrupted run leaves no temporaries behind.
	PendingFile::guardSignals ();

	std::vector<JobSpec> jobs;
	// A batch makes one job per input, a single render makes one job (the demo has an empty
	// input), and a preset-only run makes no job.
	if (isBatch (options))
		jobs = batchJobs (options);
	else if (!isPresetOnly (options))
		jobs.push_back ({options.demo ? "" : options.input, options.output, options.plot, options.savePreset});

	std::string error;
	const std::string bundle = options.plugin.empty () ? findBundle (error) : options.plugin;
	if (bundle.empty ())
		throw Failure {kExitFailed, error};
	// One plug-in instance per render at a time, all made here (hosts create instances on
	// their main thread); each is then used by one thread only.
	const auto cores = std::max (1u, std::thread::hardware_concurrency ());
	// Instances are the smaller of the job count and --jobs (or the core count), and at least one.
	// For example, 3 jobs on 8 cores give 3 instances, and 20 jobs with --jobs 4 give 4. A
	// preset-only run still loads one instance for conversion and saving.
	const size_t instances = std::max<size_t> (
		1, std::min<size_t> (jobs.size (), options.jobs ? static_cast<size_t> (*options.jobs) : cores));
	std::vector<std::unique_ptr<Effect>> effects;
	for (size_t i = 0; i < instances; ++i)
	{
		auto effect = loader (bundle, error);
		if (!effect)
			throw Failure {kExitFailed, error};
		// Every instance is checked, not only the first.
		checkParameters (*effect, bundle);
		effects.push_back (std::move (effect));
	}
	Effect& first = *effects.front ();

	JobPlan plan;
	std::map<ParamId, double> base;
	if (!options.preset.empty ())
	{
		plan.presetRead = presetPath (options.preset);
		// The preset is loaded into the first instance only; its values reach the plan through
		// 'base'.
		base = readPreset (plan.presetRead, first);
	}
	plan.bundle = bundle;
	convertSettings (options, first, base, plan);
	plan.goal.loudness = options.targetLufs;
	plan.goal.truePeak = options.maxTruePeak;
	plan.blockSize = options.blockSize;
	plan.sampleSize = options.sampleSize;
	plan.container = options.container;
	plan.encoding = options.encoding;
	plan.dither = options.dither;
	// True when fewer instances than cores are running.
	plan.measureAside = instances < cores;
	// Checked after convertSettings, because bypass may come from the preset and not from the
	// command line.
	if (plan.goal.any () && plan.settings.bypass)
		throw Failure {kExitUsage, "--target-lufs and --max-true-peak need the limiter: a bypassed render passes the "
		                           "input unchanged"};
	if (options.sampleSize == SampleSize::k64 && !first.canProcess64 ())
		throw Failure {kExitUsage, "the plug-in does not process 64-bit samples: use --sample-size 32 or auto"};

	// Settings that one render does not change are saved before any render.
	if (isPresetOnly (options) || (isBatch (options) && !options.savePreset.empty ()))
	{
		std::vector<std::uint8_t> state;
		if (!settingsState (first, plan, state, error) ||
		    !writePreset (options.savePreset, first.classId (), state, error))
			throw Failure {kExitFailed, error};
		if (isPresetOnly (options))
		{
			std::fputs (formatPresetSaved (options.savePreset, plan.settings, options.json).c_str (), out);
			return kExitOk;
		}
	}

	ProgressBoard board (!options.quiet, static_cast<int> (jobs.size ()));
	// Only a batch prints failures as they happen. A single render's failure is thrown below, so
	// it is printed once.
	auto outcomes = runJobs (jobs, plan, effects, board, [&] (size_t i, const JobOutcome& outcome) {
		if (isBatch (options))
			std::fprintf (err, "%s: %s: %s\n", kProgram, jobs[i].input.c_str (), outcome.error.c_str ());
	});

	if (!isBatch (options))
	{
		JobOutcome& outcome = outcomes.front ();
		if (outcome.status != kExitOk)
			throw Failure {outcome.status, outcome.error};
		const std::string report = options.json ? formatJson (outcome.summary) : formatText (outcome.summary);
		std::fputs (report.c_str (), out);
		std::fflush (out);
		return kExitOk;
	}

	std::vector<BatchItem> items;
	bool anyFailed = false;
	for (size_t i = 0; i < jobs.size (); ++i)
	{
		BatchItem item;
		item.input = jobs[i].input;
		item.output = jobs[i].output;
		item.ok = outcomes[i].status == kExitOk;
		item.error = outcomes[i].error;
		item.summary = std::move (outcomes[i].summary);
		anyFailed = anyFailed || !item.ok;
		items.push_back (std::move (item));
	}
	const std::string report = options.json ? formatBatchJson (items)
	                                        : formatBatchText (items, options.outputDir, static_cast<int> (instances));
	std::fputs (report.c_str (), out);
	std::fflush (out);
	// A batch prints its report for every input and fails if any one job failed.
	return anyFailed ? kExitFailed : kExitOk;
}

} // namespace

// Turns Failure and standard exceptions into a message on 'err' and an exit status; exceptions of
// other types are not caught here.
int run (const std::vector<std::string>& args, const EffectLoader& loader, std::FILE* out, std::FILE* err)
{
	try
	{
		return runChecked (args, loader, out, err);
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
