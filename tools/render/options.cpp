/*
 * Turns the program's arguments into an Options value and checks that they fit together, then
 * supplies the help text. parseOptions reads the arguments left to right. Numeric, text and on/off
 * options are looked up in three tables whose entries point at an Options member, so one loop per
 * kind fills any field. The remaining options are matched by hand, and anything that is not an
 * option is kept as a positional argument. After the scan, the positional arguments become the
 * input and output, the batch inputs, or nothing, depending on the mode. Every failure returns a
 * message for the user, and an empty string means success.
 */
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <utility>

namespace kvrender {

namespace {

// The whole text must be consumed, so "5ms" and "5 " are refused, while leading spaces are skipped
// by strtod. "nan" and "inf" parse but fail isfinite. An overflow such as "1e999" sets ERANGE and
// is refused.
bool parseNumber (const std::string& text, double& value)
{
	// Without this check "" would pass: strtod would leave 'end' at the start, which is also the
	// end, and return 0.
	if (text.empty ())
		return false;
	// strtod sets errno only on error, so it is cleared first so that an earlier failure cannot
	// leak in.
	errno = 0;
	char* end = nullptr;
	value = std::strtod (text.c_str (), &end);
	return errno == 0 && end == text.c_str () + text.size () && std::isfinite (value);
}

// Matching is case-sensitive ("On" is refused). On failure 'value' is left as it was and false is
// returned.
bool parseSwitch (const std::string& text, bool& value)
{
	if (text == "on" || text == "1" || text == "true" || text == "yes")
		value = true;
	else if (text == "off" || text == "0" || text == "false" || text == "no")
		value = false;
	else
		return false;
	return true;
}

/** The value named by 'text' among 'choices'; false when none is. */
template <typename T>
bool pick (const std::string& text, std::initializer_list<std::pair<const char*, T>> choices, T& value)
{
	// The first word that matches wins. With no match, 'value' is untouched and the caller reports
	// the error.
	for (const auto& [word, choice] : choices)
		if (text == word)
		{
			value = choice;
			return true;
		}
	return false;
}

// The range check runs on the double before the cast, so a huge number cannot overflow the int.
// "4.0" and "4e0" pass as 4. "2.5", "0" and "-1" are refused. 'name' is the spelling the user
// typed, so the message echoes "-j" or "--jobs".
std::string parseJobs (const std::string& name, const std::string& text, Options& options)
{
	double value = 0.0;
	if (!parseNumber (text, value) || value != std::floor (value) || value < 1 || value > kMaxJobs)
		return name + " must be a whole number between 1 and " + std::to_string (kMaxJobs) + ", not '" + text + "'";
	options.jobs = static_cast<int> (value);
	return {};
}

// %g keeps limits short in messages, e.g. -70 prints as "-70" rather than "-70.000000".
std::string numberText (double v)
{
	char text[32];
	std::snprintf (text, sizeof (text), "%g", v);
	return text;
}

// A table entry for an option that takes a finite number. 'field' is a pointer to an optional
// member, so an option left out of the command line stays empty. 'what' describes the expected
// value in the error message.
struct NumberOption
{
	const char* name;
	const char* what;
	std::optional<double> Options::*field;
};

// A table entry for an option that takes a non-empty string, written straight into 'field'.
struct TextOption
{
	const char* name;
	std::string Options::*field;
	const char* missing; // the message when no value (or an empty one) follows
};

// A table entry for an on/off option: the bare name means on, and "=value" goes through
// parseSwitch.
struct SwitchOption
{
	const char* name;
	std::optional<bool> Options::*field;
};

// Values are only checked here to be finite numbers; no range is applied in this file.
const NumberOption kNumberOptions[] = {
	{"--gain-db", "a gain in dB", &Options::gainDb},
	{"--ceiling-db", "a ceiling in dB", &Options::ceilingDb},
	{"--release-ms", "a release time in ms", &Options::releaseMs},
};

const TextOption kTextOptions[] = {
	{"--plugin", &Options::plugin, "--plugin needs the path of a .vst3 bundle"},
	{"--plot", &Options::plot, "--plot needs the name of a .png file"},
	{"--preset", &Options::preset, "--preset needs a .vstpreset file or a preset's name"},
	{"--save-preset", &Options::savePreset, "--save-preset needs the name of a .vstpreset file"},
	{"--output-dir", &Options::outputDir, "--output-dir needs a folder"},
	{"--suffix", &Options::suffix, "--suffix needs the text to add to the names"},
};

// A switch never takes the next argument as its value. "--bypass off" sets bypass on and makes
// "off" a positional argument; only "--bypass=off" turns it off.
const SwitchOption kSwitchOptions[] = {
	{"--soft-knee", &Options::softKnee},
	{"--look-ahead", &Options::lookAhead},
	{"--true-peak", &Options::truePeak},
	{"--bypass", &Options::bypass},
};

} // namespace

// The first problem found stops the parse, and 'options' may already be partly filled by then. An
// option given twice keeps its last value.
std::string parseOptions (const std::vector<std::string>& args, Options& options)
{
	std::vector<std::string> positional;
	// Set by "--". From then on every argument, even one starting with '-', is positional and -j
	// is no longer recognised.
	bool optionsEnded = false;

	for (size_t i = 0; i < args.size (); ++i)
	{
		const std::string& arg = args[i];
		// -j N and -jN: renders at a time.
		if (!optionsEnded && arg.rfind ("-j", 0) == 0)
		{
			// Any argument starting with "-j" is taken as this option. "-j4" yields "4", a bare
			// "-j" takes the next argument, and "-jx" is reported as a bad number.
			std::string text = arg.substr (2);
			if (text.empty ())
			{
				if (i + 1 >= args.size ())
					return "-j needs a number";
				text = args[++i];
			}
			if (std::string problem = parseJobs ("-j", text, options); !problem.empty ())
				return problem;
			continue;
		}
		// Things that are not long options reach here: anything after "--", "-" alone (too short),
		// words without a leading dash, and single-dash words other than "-h".
		if (optionsEnded || arg.size () < 2 || arg[0] != '-' || (arg[1] != '-' && arg != "-h"))
		{
			// "-" alone and negative numbers in a value position are handled below; here a
			// single dash word is a file name only when it does not look like an option.
			if (!optionsEnded && arg.size () > 1 && arg[0] == '-')
				return "unknown option '" + arg + "' (see --help)";
			// Examples that reach this point are "in.wav", "-" and, after "--", "-x.wav".
			positional.push_back (arg);
			continue;
		}
		// "--" itself is not kept as a positional argument.
		if (arg == "--")
		{
			optionsEnded = true;
			continue;
		}

		std::string name = arg;
		std::optional<std::string> inlineValue;
		// The split is at the first '=', so "--suffix=a=b" gives the value "a=b" and "--plot="
		// gives an empty value.
		if (const auto eq = arg.find ('='); eq != std::string::npos)
		{
			name = arg.substr (0, eq);
			inlineValue = arg.substr (eq + 1);
		}
		// Takes the option's value: after '=' or the next argument (which may start with '-',
		// as negative numbers do).
		auto takeValue = [&] (std::string& value) -> bool {
			// A value after '=' is used even when it is empty. Otherwise the next argument is
			// taken whatever it starts with, so "--gain-db -3" works. Advancing i makes the outer
			// loop skip that argument.
			if (inlineValue)
			{
				value = *inlineValue;
				return true;
			}
			if (i + 1 >= args.size ())
				return false;
			value = args[++i];
			return true;
		};
		// Flags that take no value match only without '='. With a value they fall through to the
		// later "takes no value" branch.
		auto noValue = [&] () { return !inlineValue.has_value (); };

		// The loops do not break. Names are distinct across the three tables, so at most one entry
		// sets 'matched'.
		bool matched = false;
		for (const auto& opt : kNumberOptions)
		{
			if (name != opt.name)
				continue;
			matched = true;
			std::string text;
			if (!takeValue (text))
				return name + " needs a value";
			double value = 0.0;
			if (!parseNumber (text, value))
				return name + " takes " + opt.what + ", not '" + text + "'";
			options.*opt.field = value;
		}
		for (const auto& opt : kTextOptions)
		{
			if (name != opt.name)
				continue;
			matched = true;
			std::string& value = options.*opt.field;
			// The value is written into the field before the empty check, but the error return
			// makes that moot. "--plot=" and a trailing "--plot" both give the option's own
			// 'missing' message.
			if (!takeValue (value) || value.empty ())
				return opt.missing;
		}
		for (const auto& opt : kSwitchOptions)
		{
			if (name != opt.name)
				continue;
			matched = true;
			bool value = true;
			// With no '=', the default true stands, so "--soft-knee" means on.
			if (inlineValue && !parseSwitch (*inlineValue, value))
				return name + " takes on or off, not '" + *inlineValue + "'";
			options.*opt.field = value;
		}
		if (matched)
			continue;

		if (name == "--help" || name == "-h")
			options.help = true;
		else if (name == "--version")
			options.version = true;
		else if (name == "--list-presets" && noValue ())
			options.listPresets = true;
		else if (name == "--demo" && noValue ())
			options.demo = true;
		else if (name == "--json" && noValue ())
			options.json = true;
		else if (name == "--quiet" && noValue ())
			options.quiet = true;
		else if (name == "--block-size")
		{
			std::string text;
			if (!takeValue (text))
				return "--block-size needs a value";
			double value = 0.0;
			// Only whole numbers inside the named limits are accepted. "512.5" and "1e9" are
			// refused, and the range check runs before the cast.
			if (!parseNumber (text, value) || value != std::floor (value) || value < kMinBlockSize ||
			    value > kMaxBlockSize)
				return "--block-size must be a whole number between " + std::to_string (kMinBlockSize) +
				       " and " + std::to_string (kMaxBlockSize) + ", not '" + text + "'";
			options.blockSize = static_cast<int> (value);
		}
		else if (name == "--sample-size")
		{
			std::string text;
			if (!takeValue (text))
				return "--sample-size needs a value";
			// On a bad word 'sampleSize' keeps its previous value, but the error return ends the
			// parse anyway.
			if (!pick (text, {{"32", SampleSize::k32}, {"64", SampleSize::k64}, {"auto", SampleSize::kAuto}},
			           options.sampleSize))
				return "--sample-size takes 32, 64 or auto, not '" + text + "'";
		}
		else if (name == "--format")
		{
			std::string text;
			if (!takeValue (text))
				return "--format needs a value";
			// "aif" is normalised so that 'container' only ever holds wav, flac or aiff.
			if (text == "aif")
				text = "aiff";
			if (text != "wav" && text != "flac" && text != "aiff")
				return "--format takes wav, flac or aiff, not '" + text + "'";
			options.container = text;
		}
		else if (name == "--jobs")
		{
			std::string text;
			if (!takeValue (text))
				return "--jobs needs a number";
			if (std::string problem = parseJobs ("--jobs", text, options); !problem.empty ())
				return problem;
		}
		else if (name == "--target-lufs" || name == "--max-true-peak")
		{
			// Both options are parsed the same way. Only the lower limit and the unit in the
			// messages differ.
			const bool target = name == "--target-lufs";
			std::string text;
			if (!takeValue (text))
				return name + " needs a value";
			double value = 0.0;
			if (!parseNumber (text, value))
				return name + " takes " + (target ? "a loudness in LUFS" : "a level in dBTP") + ", not '" + text + "'";
			const double lowest = target ? kLowestTarget : kLowestTruePeak;
			// The range is inclusive at both ends, so 0 is allowed and "--max-true-peak 1" is
			// refused with "must be between … and 0 dBTP, not 1".
			if (value < lowest || value > 0.0)
				return name + " must be between " + numberText (lowest) + " and 0 " + (target ? "LUFS" : "dBTP") +
				       ", not " + text;
			(target ? options.targetLufs : options.maxTruePeak) = value;
		}
		else if (name == "--dither")
		{
			std::string text;
			if (!takeValue (text))
				return "--dither needs a value";
			if (!pick (text, {{"tpdf", DitherMode::kTpdf}, {"none", DitherMode::kNone}}, options.dither))
				return "--dither takes tpdf or none, not '" + text + "'";
		}
		else if (name == "--bits")
		{
			std::string text;
			if (!takeValue (text))
				return "--bits needs a value";
			// 'encoding' stores the accepted word as typed, e.g. "float".
			if (text != "16" && text != "24" && text != "32" && text != "float" && text != "double")
				return "--bits takes 16, 24, 32, float or double, not '" + text + "'";
			options.encoding = text;
		}
		else if (inlineValue && (name == "--demo" || name == "--json" || name == "--quiet" || name == "--list-presets"))
			return name + " takes no value";
		else
			return "unknown option '" + arg + "' (see --help)";
	}

	// These modes do not render, so positional arguments and the checks between options are
	// skipped. Any extra arguments are ignored.
	if (options.help || options.version || options.listPresets)
		return {};

	if (options.suffix.find ('/') != std::string::npos)
		return "--suffix is added to a file's name: it cannot hold '/'";
	// True when either goal was given, since both are optionals.
	const bool searching = options.targetLufs || options.maxTruePeak;
	if (!options.suffix.empty () && options.outputDir.empty ())
		return "--suffix names the files in --output-dir: give --output-dir too";
	// In batch mode every positional argument is an input. 'input' and 'output' stay empty, and
	// each file's output name comes from the folder and the suffix.
	if (!options.outputDir.empty ())
	{
		if (options.demo)
			return "--demo writes one file: name it instead of giving --output-dir";
		if (!options.plot.empty ())
			return "--plot draws one render: render the file on its own (without --output-dir) to plot it";
		if (!options.savePreset.empty () && searching)
			return "--save-preset keeps one set of settings, but --target-lufs and --max-true-peak find them "
			       "file by file: save the preset from a render of one file";
		if (positional.empty ())
			return "name the input files: kv-tarvic-render [options] --output-dir DIR INPUT...";
		options.inputs = positional;
		return {};
	}
	// With no positional arguments and no --demo, --save-preset alone writes the settings without
	// rendering. A plot or a delivery search needs a render, so those are refused here.
	if (positional.empty () && !options.demo && !options.savePreset.empty ())
	{
		if (!options.plot.empty () || searching)
			return std::string (searching ? "--target-lufs and --max-true-peak" : "--plot") +
			       " need a file to render: name the input and the output file";
		return {};
	}

	// --demo needs only the output name, while a render needs input and output. For example,
	// "a.wav b.wav c.wav" is refused with "unexpected argument 'c.wav'" and a hint about
	// --output-dir.
	const size_t wanted = options.demo ? 1 : 2;
	if (positional.size () < wanted)
		return options.demo ? "name the output file: kv-tarvic-render --demo OUTPUT"
		                    : "name the input and the output file: kv-tarvic-render [options] INPUT OUTPUT";
	if (positional.size () > wanted)
		return "unexpected argument '" + positional[wanted] + "'" +
		       (options.demo ? " (see --help)" : ": several inputs are rendered into a folder with --output-dir DIR");
	if (options.demo)
		options.output = positional[0];
	else
	{
		options.input = positional[0];
		options.output = positional[1];
	}
	return {};
}

// The help printed for --help. Option names, ranges and defaults in it are plain text and are not
// read from the tables above.
std::string usageText ()
{
	return R"(Usage: kv-tarvic-render [options] INPUT OUTPUT
       kv-tarvic-render [options] --output-dir DIR INPUT...
       kv-tarvic-render [options] --demo OUTPUT
       kv-tarvic-render [settings] --save-preset FILE.vstpreset
       kv-tarvic-render --list-presets [--json]

Runs an audio file through the kv Tarvic limiter (a VST 3 bundle) and writes
the result, aligned with the input sample for sample: the plug-in's latency
is skipped at the start and flushed out at the end, so the output has
exactly as many frames as the input.

Files: WAV, FLAC and AIFF, 16/24/32-bit integer or 32/64-bit float, at the
file's own sample rate. The output keeps the input's format unless the
output's name ends in .wav, .flac, .aif or .aiff, or --format/--bits say
otherwise. Stereo files are processed as they are; a mono file is fed to
both inputs of the (stereo) limiter and written back as mono: one gain serves
both channels, so both outputs are the same. Files with more than two
channels are refused.

Settings (plain units; out-of-range values are refused):
  --gain-db DB          gain before the limiter, -20 to 20 (default 0)
  --ceiling-db DB       peak ceiling, -12 to 0 (default -6)
  --release-ms MS       release time, 50 to 5000 (default 500)
  --soft-knee[=on|off]  soft knee (default off: hard knee)
  --look-ahead[=on|off] the detector looks 5 ms ahead (default off; on for
                        --target-lufs and --max-true-peak, see Delivery)
  --true-peak[=on|off]  hold the true peak under the ceiling: the waveform
                        between the samples (4x oversampled), not only the
                        samples (default off; on for --max-true-peak, see
                        Delivery)
  --bypass[=on|off]     pass the audio through unchanged (default off)
  --preset P            start from the settings of a VST 3 preset: a
                        .vstpreset file, or the name of one (a factory
                        preset such as "Mastering", or one of yours); the
                        options above override what it holds
  --list-presets        list the presets that --preset finds by name, with
                        their descriptions: first the user's folder
                        ~/.vst3/presets/Kelvora Soft/kv Tarvic/, then the
                        factory presets of this build or installation
                        (<prefix>/share/vst3/presets/Kelvora Soft/kv Tarvic/),
                        then those in /usr/share and /usr/local/share; a
                        name in an earlier folder hides the same name in a
                        later one
  --save-preset FILE    write the settings in force as a VST 3 preset
                        (.vstpreset) that hosts load; after a render with
                        --target-lufs or --max-true-peak, the settings found

Delivery:
  --target-lufs L       find the gain (within -20..20 dB) at which the limited
                        output's integrated loudness is L LUFS (within 0.1 LU),
                        rendering the whole file for each try
  --max-true-peak DB    keep the output's true peak at or below DB dBTP: True
                        Peak on and the ceiling at DB, so that only the gain
                        is searched; with True Peak off (--true-peak=off, a
                        preset, or a plug-in without it) the ceiling is
                        lowered instead (within -12..0 dB; it starts at DB)
                        until the true peak is at most DB dBTP
  With both, the result meets both, or the renderer says which cannot be met
  and writes nothing. A gain or ceiling given on the command line stays fixed;
  the search replaces those of a preset. These renders look ahead, and with
  --max-true-peak hold the true peak, unless --look-ahead=off, --true-peak=off
  or a preset says otherwise: without look-ahead the limiter meets each peak
  as it arrives and holds it flat at the ceiling; without True Peak it holds
  the samples, and the peaks between them go over. The summary says first
  that the goal was met, in how many passes, and what was turned on for it.
  --dither tpdf|none    for 16- and 24-bit integer outputs: TPDF dither at
                        the output's word length (default tpdf; the same input
                        gives the same file). Float outputs get none, nor does
                        a bypassed render that loses no bits.

Batches:
  --output-dir DIR      render every INPUT into DIR under its own name
                        (DIR is made if missing)
  --suffix S            add S to the names before the extension ("-limited")
  -j N, --jobs N        renders at a time (default: the number of cores)

Processing:
  --plugin PATH         the .vst3 bundle to load (default: the one built or
                        installed beside this program, then ~/.vst3,
                        /usr/lib/vst3 and /usr/local/lib/vst3)
  --block-size N        samples per process call, 1 to 16384 (default 512)
  --sample-size S       32, 64 or auto (default: 64-bit when the plug-in
                        offers it)

Output:
  --format F            wav, flac or aiff
  --bits B              16, 24, 32 (integer), float or double
  --json                print the summary as JSON on standard output (an
                        array of them for --output-dir)
  --plot FILE.png       draw input and output levels, the ceiling, the
                        short-term loudness and the gain reduction over time
  --quiet               no progress bar (it shows only on a terminal)
  --demo                render a built-in drum-like test signal (6 s,
                        44.1 kHz stereo) instead of an input file
  --help, --version

The summary gives the input and output sample peaks (dBFS); the loudness of
the input (with the gain) and of the output after EBU R 128: integrated
loudness (LUFS), loudness range (LU), largest short-term and momentary
loudness, and true peak (dBTP; 4x oversampled below 96 kHz, 2x below
192 kHz), the same figures as libebur128 gives; the output's true peak
against the ceiling and whether True Peak was on ("inter-sample": always
with True Peak on; with it off, when the true peak lies above the ceiling,
as the limiter then holds the samples, not the peaks between them); runs of
samples held at the ceiling, how many and the longest, when there are any
("held at ceiling"); the largest gain reduction, measured sample by sample as
(input level + gain setting) minus output level, on the louder channel, where
the input plus gain is above -60 dBFS; how long limiting was active, counted
in blocks after which the plug-in's "Above" lamp was lit; and the meter and
lamp values as the host received them (last value and largest value). A batch
ends with one table.

Exit status: 0 on success, 1 when rendering failed (in a batch: when any file
failed; the others are still rendered), 2 for a bad command line or setting.
On failure no output file is left behind.
)";
}

} // namespace kvrender
