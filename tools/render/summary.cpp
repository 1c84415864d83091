/*
 * Turns a render's results into the reports the tool prints. makeSummary copies the figures out of
 * an Analysis into a Summary that the caller fills further. formatText lays that Summary out as
 * aligned text, and formatJson writes it as a JSON object through summaryJson and a small
 * JsonWriter. Both ask truePeakOver whether the output's true peak passed the ceiling. The preset
 * and batch reports reuse the same helpers and writer. Loudness figures that are not finite print
 * as "-inf" in text, and JSON numbers that are not finite become null.
 */
#include "summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace kvrender {

namespace {

// One name per reported value, in the order of their ids from Analysis::kFirstReported. The first
// two are meter values and the others lamps; kAboveIndex must stay the position of "Above".
const char* const kReportedNames[Analysis::kReportedCount] = {"VuIn", "VuOut", "OverIn", "OverOut", "Above"};
constexpr int kAboveIndex = 4;

// snprintf cuts off text past 63 characters.
std::string format (const char* fmt, double value)
{
	char text[64];
	std::snprintf (text, sizeof (text), fmt, value);
	return text;
}

std::string dbText (double db)
{
	// Only negative infinity, which toDb gives for a level of zero or less, reads as "-inf";
	// finite values print signed with two decimals, such as +0.50.
	if (std::isinf (db) && db < 0)
		return "-inf";
	return format ("%+.2f", db);
}

std::string onOff (bool on) { return on ? "on" : "off"; }

/** A loudness or a level in dB, "-inf" when there is none. */
std::string figure (const char* fmt, double v) { return std::isfinite (v) ? format (fmt, v) : "-inf"; }

std::string withUnit (const char* fmt, double v, const char* unit) { return figure (fmt, v) + " " + unit; }

// Pads to 'width' but never shortens, so a longer text pushes the following columns right.
std::string padded (std::string text, size_t width)
{
	if (text.size () < width)
		text.append (width - text.size (), ' ');
	return text;
}

void loudnessRow (std::ostream& out, const char* name, const LoudnessFigures& f)
{
	// The widths match the header in formatText. Four spaces and a 15-wide name make the same 19
	// characters as its "loudness" label, then come 14, 10, 16 and 15 per column.
	out << "    " << padded (name, 15) << padded (withUnit ("%.2f", f.integrated, "LUFS"), 14)
	    << padded (withUnit ("%.1f", f.range, "LU"), 10) << padded (withUnit ("%.2f", f.maxShortTerm, "LUFS"), 16)
	    << padded (withUnit ("%.2f", f.maxMomentary, "LUFS"), 15) << withUnit ("%+.2f", levelDb (f.truePeak), "dBTP")
	    << "\n";
}

std::string goalText (const Summary& s)
{
	// For example, a target of -14 with a true peak of at most -1 and True Peak on reads "-14.0
	// LUFS, true peak at most -1.0 dBTP (held at the ceiling by True Peak)".
	std::string text;
	if (s.targetLufs)
		text = format ("%.1f LUFS", *s.targetLufs);
	if (s.maxTruePeak)
	{
		text += (text.empty () ? "true peak at most " : ", true peak at most ") + format ("%+.1f dBTP", *s.maxTruePeak);
		if (s.settings.truePeak.value_or (false))
			text += " (held at the ceiling by True Peak)";
		else if (s.ceilingSearched)
			text += " (the ceiling set for it)";
	}
	return text;
}

/** ", true peak on (for delivery)", or nothing for a plug-in without the switch. */
std::string truePeakSetting (const Settings& settings, bool forDelivery)
{
	// An empty optional means the plug-in has no True Peak switch, so nothing is said about it.
	if (!settings.truePeak)
		return {};
	return ", true peak " + std::string (*settings.truePeak ? "on" : "off") + (forDelivery ? " (for delivery)" : "");
}

/** The "inter-sample" lines: the output's true peak against the ceiling, and whether the
    limiter held it there (True Peak) or only the samples; none when there is nothing to say. */
std::string interSampleText (const Summary& s)
{
	const bool held = s.settings.truePeak.value_or (false);
	const auto over = truePeakOver (s);
	// Without True Peak held, only an overshoot earns a line; with bypass nothing is said.
	if (s.settings.bypass || (!held && !over))
		return {};
	const double peak = levelDb (s.outputLoudness.truePeak);
	std::string text = "  inter-sample     true peak " + format ("%+.2f dBTP", peak) + ", ";
	const double difference = peak - s.settings.ceilingDb;
	// Up to half a hundredth under the ceiling counts as "at", since it prints the same. A
	// non-finite difference, such as a true peak of -inf, gives "nothing against". For example,
	// -1.20 dBTP against -1.0 reads "0.20 dB under".
	if (over)
		text += format ("%.2f dB above", *over);
	else if (difference > -0.005 || !std::isfinite (difference))
		text += std::isfinite (difference) ? "at" : "nothing against";
	else
		text += format ("%.2f dB under", -difference);
	text += " the " + format ("%.1f dB", s.settings.ceilingDb) + " ceiling";
	if (held)
		return text + ": True Peak on, the limiter holds the\n"
		              "                   peaks between the samples under it as well as the samples\n";
	// The advice depends on the case: the ceiling was set from a maximum true peak, the plug-in
	// has a True Peak switch that was off, or it has no switch.
	return text + ": the limiter holds the samples\n"
	              "                   under it, not the peaks between them" +
	       (s.maxTruePeak ? format (" (the ceiling was set for a true peak of at most %+.1f dBTP)\n", *s.maxTruePeak)
	        : s.settings.truePeak ? std::string (" (True Peak off; --true-peak holds them too)\n")
	                              : std::string (" (--max-true-peak sets the ceiling for a true peak)\n"));
}

// Zero when the rate is not positive, so an unknown rate causes no division by zero.
double seconds (std::int64_t frames, double rate) { return rate > 0 ? static_cast<double> (frames) / rate : 0.0; }

double percent (std::int64_t part, std::int64_t whole)
{
	// Likewise zero for an empty whole.
	return whole > 0 ? 100.0 * static_cast<double> (part) / static_cast<double> (whole) : 0.0;
}

/** Minimal JSON output: objects and values, keys in the order written. */
class JsonWriter
{
public:
	// begin opens a level at the next depth and resets 'first', so its first entry gets no comma.
	// Each close or closeArray must pair with the matching open in order, since nothing checks
	// them.
	void open (const char* key = nullptr) { begin (key, '{'); }
	void close () { end ('}'); }
	void openArray (const char* key = nullptr) { begin (key, '['); }
	void closeArray () { end (']'); }
	void string (const char* key, const std::string& value)
	{
		item (key);
		quote (value);
	}
	void nullable (const char* key, const std::string& value)
	{
		// An empty string stands for no value and is written as null.
		if (value.empty ())
		{
			item (key);
			out << "null";
		}
		else
			string (key, value);
	}
	void number (const char* key, double value)
	{
		item (key);
		// Infinities and NaN become null, as JSON has no number for them.
		if (!std::isfinite (value))
			out << "null";
		else
		{
			// Whole numbers of 1e15 and up take the %g loop instead, so 1e20 prints as 1e+20; 40
			// bytes hold any of these texts.
			char text[40];
			// Whole numbers as such; others in the shortest text that reads back the same.
			if (value == std::floor (value) && std::fabs (value) < 1e15)
				std::snprintf (text, sizeof (text), "%.0f", value);
			else
				for (int precision = 1; precision <= 17; ++precision)
				{
					// The loop stops at the first precision whose text strtod turns back into the
					// same double. For example, 0.1 stops at 1 and one third at 16; at 17 every
					// double reads back.
					std::snprintf (text, sizeof (text), "%.*g", precision, value);
					if (std::strtod (text, nullptr) == value)
						break;
				}
			out << text;
		}
	}
	void integer (const char* key, std::int64_t value)
	{
		item (key);
		out << value;
	}
	void boolean (const char* key, bool value)
	{
		item (key);
		out << (value ? "true" : "false");
	}
	std::string text () const { return out.str () + "\n"; }

private:
	void begin (const char* key, char bracket)
	{
		item (key);
		out << bracket;
		first = true;
		++depth;
	}
	void end (char bracket)
	{
		// The closing bracket goes on its own line at the parent's indent. Setting 'first' to
		// false makes the parent's next entry take a comma.
		--depth;
		out << '\n' << std::string (static_cast<size_t> (depth) * 2, ' ') << bracket;
		first = false;
	}
	void item (const char* key)
	{
		// At depth 0 there is no enclosing level, so no comma, indent or key is written. Inside
		// one, each entry starts on a new line, indented two spaces per level, with a comma before
		// all but the first. A null key, as for array elements, writes the value alone.
		if (depth > 0)
		{
			out << (first ? "" : ",") << '\n' << std::string (static_cast<size_t> (depth) * 2, ' ');
			if (key)
			{
				quote (key);
				out << ": ";
			}
		}
		first = false;
	}
	void quote (const std::string& s)
	{
		out << '"';
		for (unsigned char c : s)
		{
			switch (c)
			{
				case '"': out << "\\\""; break;
				case '\\': out << "\\\\"; break;
				case '\n': out << "\\n"; break;
				case '\r': out << "\\r"; break;
				case '\t': out << "\\t"; break;
				default:
					if (c < 0x20)
					{
						char esc[8];
						std::snprintf (esc, sizeof (esc), "\\u%04x", c);
						out << esc;
					}
					else
						out << c;
			}
		}
		out << '"';
	}

	std::ostringstream out;
	int depth {0};
	bool first {true};
};

} // namespace

// For example, 0.5 gives -6.02 dB; zero and negative levels give negative infinity.
double toDb (double level) { return level > 0.0 ? 20.0 * std::log10 (level) : -INFINITY; }

Summary makeSummary (const Analysis& analysis)
{
	Summary s;
	s.inputPeak = analysis.inputPeak ();
	s.outputPeak = analysis.outputPeak ();
	s.maxGainReductionDb = analysis.maxGainReductionDb ();
	s.maxGainReductionFrame = analysis.maxGainReductionFrame ();
	s.processedFrames = analysis.processedFrames ();
	s.blocks = analysis.blocks ();
	s.ceilingRuns = analysis.ceilingRuns ();
	s.longestCeilingRun = analysis.longestCeilingRun ();
	for (int i = 0; i < Analysis::kReportedCount; ++i)
		s.reported[i] = analysis.reported (Analysis::kFirstReported + static_cast<ParamId> (i));
	return s;
}

std::string formatText (const Summary& s)
{
	std::ostringstream out;
	const double rate = s.sampleRate;
	const auto& above = s.reported[kAboveIndex];
	out << "kv-tarvic-render: " << (s.input.empty () ? "demo signal" : s.input) << " -> " << s.output << "\n";
	// Whether the goal was met comes first (a render that cannot meet it writes nothing).
	if (s.targetLufs || s.maxTruePeak)
	{
		out << "  delivery         met: " << goalText (s) << ", in " << s.renderPasses << " render pass"
		    << (s.renderPasses == 1 ? "" : "es");
		if (s.trialPasses > 0)
			out << " (" << s.trialPasses << " trial" << (s.trialPasses == 1 ? "" : "s") << ", then the render)";
		if (s.measuringPasses > 0)
			out << " after " << s.measuringPasses << " measuring read of the input";
		out << "\n";
	}
	out << "  plug-in          " << s.pluginName << " (" << s.plugin << ")\n";
	out << "  input            " << s.inputFormat << ", " << format ("%.0f Hz", rate) << ", "
	    << (s.channels == 1 ? "mono" : "stereo") << ", " << s.frames << " frames ("
	    << format ("%.3f s", seconds (s.frames, rate)) << ")\n";
	// The output frame count is printed as the input's, since the output is aligned with it.
	out << "  output           " << s.outputFormat << ", " << s.frames << " frames, aligned with the input\n";
	out << "  processing       " << (s.used64 ? "64" : "32") << "-bit, blocks of " << s.blockSize
	    << ", latency " << s.latency << " samples (" << format ("%.2f ms", 1000.0 * seconds (s.latency, rate))
	    << "), " << s.compensated << " skipped and flushed\n";
	out << "  settings         gain " << format ("%+.1f dB", s.settings.gainDb) << ", ceiling "
	    << format ("%.1f dB", s.settings.ceilingDb) << ", release " << format ("%.0f ms", s.settings.releaseMs)
	    << ", " << (s.settings.softKnee ? "soft" : "hard") << " knee, look-ahead " << onOff (s.settings.lookAhead)
	    << (s.lookAheadForDelivery ? " (for delivery)" : "") << truePeakSetting (s.settings, s.truePeakForDelivery)
	    << ", bypass " << onOff (s.settings.bypass) << "\n";
	out << "  input peak       " << dbText (toDb (s.inputPeak)) << " dBFS\n";
	out << "  output peak      " << dbText (toDb (s.outputPeak)) << " dBFS\n";
	out << "  loudness         " << padded ("integrated", 14) << padded ("range", 10) << padded ("short-term max", 16)
	    << padded ("momentary max", 15) << "true peak\n";
	// Labelled with the gain when one was applied, as inputGainDb is part of the input's figures.
	loudnessRow (out, s.inputGainDb != 0.0 ? "input + gain" : "input", s.inputLoudness);
	loudnessRow (out, "output", s.outputLoudness);
	out << interSampleText (s);
	if (s.ceilingRuns > 0)
		out << "  held at ceiling  " << s.ceilingRuns << " run" << (s.ceilingRuns == 1 ? "" : "s")
		    << " of samples held at the ceiling, the longest " << s.longestCeilingRun << " samples"
		    << (s.settings.lookAhead ? "\n" : " (--look-ahead avoids them)\n");
	out << "  gain reduction   " << format ("%.2f dB", s.maxGainReductionDb) << " at most";
	// A negative frame means none was recorded, so no time is printed.
	if (s.maxGainReductionFrame >= 0)
		out << format (" (at %.3f s)", seconds (s.maxGainReductionFrame, rate));
	out << "; input + gain against output, sample by sample\n";
	// Limiting time counts the frames of blocks after which the Above lamp was lit, out of all
	// processed frames; percent gives 0 when none were processed.
	out << "  limiting         " << format ("%.3f s", seconds (above.litFrames, rate)) << " ("
	    << format ("%.1f %%", percent (above.litFrames, s.processedFrames)) << " of "
	    << format ("%.3f s", seconds (s.processedFrames, rate)) << " processed), by the \"Above\" lamp\n";
	out << "  reported values  last / largest as received";
	for (int i = 0; i < Analysis::kReportedCount; ++i)
	{
		const auto& v = s.reported[i];
		out << "\n    " << kReportedNames[i] << std::string (9 - std::string (kReportedNames[i]).size (), ' ');
		// The two meter values map 0..1 onto -60..0 dB, so 0.9 reads as -6.0 dB, and the lamps
		// read on above 0.5. The names are at most seven characters, padded to nine.
		if (i < 2)
			out << format ("%.4f", v.last) << " / " << format ("%.4f", v.max) << "  ("
			    << format ("%.1f dB", v.max * 60.0 - 60.0) << " at most)";
		else
			out << onOff (v.last > 0.5) << " / " << onOff (v.max > 0.5) << "  (lit after " << v.litBlocks
			    << " of " << s.blocks << " blocks)";
	}
	out << "\n";
	out << "  dither           ";
	// Any dither other than "tpdf" prints the note on why there is none.
	if (s.dither == "tpdf")
		out << "TPDF at " << s.ditherBits << " bits\n";
	else
		out << "none (" << s.ditherNote << ")\n";
	if (!s.preset.empty ())
		out << "  preset           " << s.preset << "\n";
	if (!s.savedPreset.empty ())
		out << "  preset saved     " << s.savedPreset << "\n";
	if (!s.plot.empty ())
		out << "  plot             " << s.plot << "\n";
	return out.str ();
}

namespace {

void settingsJson (JsonWriter& j, const Settings& s)
{
	j.open ("settings");
	j.number ("gain_db", s.gainDb);
	j.number ("ceiling_db", s.ceilingDb);
	j.number ("release_ms", s.releaseMs);
	j.boolean ("soft_knee", s.softKnee);
	j.boolean ("look_ahead", s.lookAhead);
	// A plug-in without the True Peak switch gets null here rather than a boolean.
	if (s.truePeak)
		j.boolean ("true_peak", *s.truePeak);
	else
		j.nullable ("true_peak", "");
	j.boolean ("bypass", s.bypass);
	j.close ();
}

void loudnessJson (JsonWriter& j, const char* key, const LoudnessFigures& f)
{
	j.open (key);
	j.number ("integrated_lufs", f.integrated);
	j.number ("range_lu", f.range);
	j.number ("max_short_term_lufs", f.maxShortTerm);
	j.number ("max_momentary_lufs", f.maxMomentary);
	j.number ("true_peak_dbtp", levelDb (f.truePeak));
	j.close ();
}

// The object opened without a key becomes the top level from formatJson, or an array element from
// formatBatchJson. Absent values come out as null: a demo input's path, a missing plot, the time
// of the greatest reduction when its frame is negative, and delivery when no goal was set.
void summaryJson (JsonWriter& j, const Summary& s)
{
	const double rate = s.sampleRate;
	const auto& above = s.reported[kAboveIndex];
	j.open ();
	j.open ("input");
	j.nullable ("path", s.input);
	j.boolean ("demo", s.input.empty ());
	j.string ("format", s.inputFormat);
	j.number ("sample_rate", rate);
	j.integer ("channels", s.channels);
	j.integer ("frames", s.frames);
	j.number ("seconds", seconds (s.frames, rate));
	j.number ("peak_dbfs", toDb (s.inputPeak));
	j.close ();
	j.open ("output");
	j.string ("path", s.output);
	j.string ("format", s.outputFormat);
	j.integer ("frames", s.frames);
	j.number ("peak_dbfs", toDb (s.outputPeak));
	j.close ();
	j.nullable ("plot", s.plot);
	j.open ("plugin");
	j.string ("path", s.plugin);
	j.string ("name", s.pluginName);
	j.close ();
	j.open ("processing");
	j.integer ("sample_bits", s.used64 ? 64 : 32);
	j.integer ("block_size", s.blockSize);
	j.integer ("latency_samples", s.latency);
	j.integer ("compensated_samples", s.compensated);
	j.close ();
	settingsJson (j, s.settings);
	j.open ("gain_reduction");
	j.number ("max_db", s.maxGainReductionDb);
	j.number ("at_seconds", s.maxGainReductionFrame >= 0 ? seconds (s.maxGainReductionFrame, rate) : NAN);
	j.string ("measured_as", "input level + gain setting - output level, per sample on the louder channel, "
	                         "where input + gain is above -60 dBFS");
	j.close ();
	j.open ("held_at_ceiling");
	j.integer ("runs", s.ceilingRuns);
	j.integer ("longest_samples", s.longestCeilingRun);
	j.string ("measured_as", "runs of two or more samples in a row of one channel at the ceiling (within a billionth) "
	                         "on the same side, as the plug-in gave them");
	j.close ();
	j.open ("limiting");
	j.number ("seconds", seconds (above.litFrames, rate));
	j.number ("percent", percent (above.litFrames, s.processedFrames));
	j.integer ("blocks", above.litBlocks);
	j.number ("processed_seconds", seconds (s.processedFrames, rate));
	j.string ("measured_by", "blocks after which the Above value (parameter 9) received was 1");
	j.close ();
	j.open ("reported");
	for (int i = 0; i < Analysis::kReportedCount; ++i)
	{
		const auto& v = s.reported[i];
		j.open (kReportedNames[i]);
		// The ids follow Analysis::kFirstReported in the order of kReportedNames, and 'points'
		// gives the changes counted. The lit fields are written only for the lamps, index 2 and
		// up.
		j.integer ("id", Analysis::kFirstReported + i);
		j.number ("last", v.last);
		j.number ("max", v.max);
		j.integer ("points", v.changes);
		if (i >= 2)
		{
			j.integer ("lit_blocks", v.litBlocks);
			j.number ("lit_seconds", seconds (v.litFrames, rate));
		}
		j.close ();
	}
	j.close ();
	j.open ("loudness");
	j.number ("input_gain_db", s.inputGainDb);
	loudnessJson (j, "input", s.inputLoudness);
	loudnessJson (j, "output", s.outputLoudness);
	const auto over = truePeakOver (s);
	j.number ("true_peak_over_ceiling_db", over ? *over : NAN);
	j.string ("measured_with", "EBU R 128, ITU-R BS.1770 (figures as libebur128 gives them); true peak 4x oversampled "
	                           "below 96 kHz, 2x below 192 kHz");
	j.close ();
	if (s.targetLufs || s.maxTruePeak)
	{
		j.open ("delivery");
		j.number ("target_lufs", s.targetLufs ? *s.targetLufs : NAN);
		j.number ("max_true_peak_dbtp", s.maxTruePeak ? *s.maxTruePeak : NAN);
		j.boolean ("met", true);
		j.integer ("render_passes", s.renderPasses);
		j.integer ("measuring_passes", s.measuringPasses);
		j.integer ("trial_passes", s.trialPasses);
		j.boolean ("look_ahead_turned_on", s.lookAheadForDelivery);
		j.boolean ("true_peak_turned_on", s.truePeakForDelivery);
		j.boolean ("true_peak_held", s.maxTruePeak && s.settings.truePeak.value_or (false));
		j.boolean ("ceiling_searched", s.ceilingSearched);
		j.close ();
	}
	else
		j.nullable ("delivery", "");
	j.open ("dither");
	j.string ("kind", s.dither);
	if (s.dither == "tpdf")
		j.integer ("bits", s.ditherBits);
	else
		j.string ("why_none", s.ditherNote);
	j.close ();
	j.nullable ("preset", s.preset);
	j.nullable ("saved_preset", s.savedPreset);
	j.close ();
}

} // namespace

std::string formatJson (const Summary& s)
{
	JsonWriter j;
	summaryJson (j, s);
	return j.text ();
}

std::optional<double> truePeakOver (const Summary& s)
{
	// A true peak of -0.996 dBTP against a -1.0 ceiling is 0.004 over and not reported, while
	// -0.99 is 0.01 over and is reported. The negated test also rejects NaN, and a -inf peak gives
	// -inf, so neither is reported.
	const double over = levelDb (s.outputLoudness.truePeak) - s.settings.ceilingDb;
	// Reported from a hundredth of a dB on, as the figures are printed.
	if (s.settings.bypass || !(over >= 0.005))
		return std::nullopt;
	return over;
}

std::string formatPresetSaved (const std::string& path, const Settings& s, bool json)
{
	// The text lists the same settings, in the same order, as the settings line of formatText.
	if (!json)
		return "kv-tarvic-render: settings saved to " + path + ": gain " + format ("%+.1f dB", s.gainDb) + ", ceiling " +
		       format ("%.1f dB", s.ceilingDb) + ", release " + format ("%.0f ms", s.releaseMs) + ", " +
		       (s.softKnee ? "soft" : "hard") + " knee, look-ahead " + onOff (s.lookAhead) + truePeakSetting (s, false) +
		       ", bypass " + onOff (s.bypass) + "\n";
	JsonWriter j;
	j.open ();
	j.string ("saved_preset", path);
	settingsJson (j, s);
	j.close ();
	return j.text ();
}

std::string formatPresetList (const std::vector<std::string>& folders, const std::vector<ListedPreset>& presets,
                              bool json)
{
	// The JSON lists folders and presets flatly; the grouping by folder and the shadowing notes
	// appear only in the text.
	if (json)
	{
		JsonWriter j;
		j.open ();
		j.openArray ("folders");
		for (const auto& folder : folders)
			j.string (nullptr, folder);
		j.closeArray ();
		j.openArray ("presets");
		for (const auto& p : presets)
		{
			j.open ();
			j.string ("name", p.name);
			j.string ("path", p.path);
			j.string ("folder", p.folder);
			j.nullable ("description", p.description);
			j.nullable ("problem", p.problem);
			j.nullable ("shadowed_by", p.shadowedBy);
			j.close ();
		}
		j.closeArray ();
		j.close ();
		return j.text ();
	}

	// The name column is at least 16 wide and two wider than the longest name, so the padding
	// below never drops under two spaces.
	size_t width = 16;
	for (const auto& p : presets)
		width = std::max (width, p.name.size () + 2);
	// Notes line up under the description column: two spaces plus the name width.
	const std::string indent (2 + width, ' ');
	std::ostringstream out;
	out << "kv Tarvic presets that --preset NAME finds, folder by folder in the order searched\n";
	for (const auto& folder : folders)
	{
		// Presets are printed under their folder in the order given; a preset whose folder is not
		// in 'folders' does not appear in the text.
		std::vector<const ListedPreset*> held;
		for (const auto& p : presets)
			if (p.folder == folder)
				held.push_back (&p);
		out << "\n" << folder << (held.empty () ? ": none\n" : "\n");
		for (const auto* p : held)
		{
			out << "  " << p->name << std::string (width - p->name.size (), ' ');
			if (!p->problem.empty ())
				out << "cannot be used: " << p->problem << "\n";
			else
				out << (p->description.empty () ? "(no description)" : p->description) << "\n";
			if (!p->shadowedBy.empty ())
				out << indent << "hidden by the preset of this name in " << p->shadowedBy << "\n";
			// This is the other side of shadowing: a preset of the same name whose shadowedBy
			// names this folder. Only the first such preset is mentioned.
			for (const auto& other : presets)
				if (other.name == p->name && other.shadowedBy == folder)
				{
					out << indent << "hides the preset of this name in " << other.folder << "\n";
					break;
				}
		}
	}
	return out.str ();
}

std::string formatBatchJson (const std::vector<BatchItem>& items)
{
	JsonWriter j;
	j.openArray ();
	for (const auto& item : items)
	{
		// A failed item gets only its paths and its error, while a rendered one gets the full
		// summary.
		if (item.ok)
		{
			summaryJson (j, item.summary);
			continue;
		}
		j.open ();
		j.open ("input");
		j.string ("path", item.input);
		j.close ();
		j.open ("output");
		j.string ("path", item.output);
		j.close ();
		j.string ("error", item.error);
		j.close ();
	}
	j.closeArray ();
	return j.text ();
}

std::string formatBatchText (const std::vector<BatchItem>& items, const std::string& folder, int jobs)
{
	int failed = 0;
	for (const auto& item : items)
		failed += item.ok ? 0 : 1;
	std::ostringstream out;
	out << "kv-tarvic-render: " << items.size () << " file" << (items.size () == 1 ? "" : "s") << " into " << folder
	    << ", " << items.size () - static_cast<size_t> (failed) << " rendered, " << failed << " failed (" << jobs
	    << " at a time)\n";

	// Columns as wide as their widest cell.
	const std::vector<std::string> head = {"input", "output", "input+gain LUFS", "output LUFS", "LRA",
	                                       "true peak dBTP", "gain dB", "ceiling dB", "passes"};
	std::vector<std::vector<std::string>> rows;
	for (const auto& item : items)
	{
		if (!item.ok)
		{
			// A failed row has two cells, so it does not widen the columns, and its error runs on
			// past the input column.
			rows.push_back ({item.input, "failed: " + item.error});
			continue;
		}
		const Summary& s = item.summary;
		rows.push_back ({item.input, item.output, figure ("%.1f", s.inputLoudness.integrated),
		                 figure ("%.1f", s.outputLoudness.integrated), figure ("%.1f", s.outputLoudness.range),
		                 figure ("%+.2f", levelDb (s.outputLoudness.truePeak)),
		                 format ("%+.1f", s.settings.gainDb), format ("%.1f", s.settings.ceilingDb),
		                 std::to_string (s.renderPasses)});
	}
	std::vector<size_t> width (head.size ());
	for (size_t c = 0; c < head.size (); ++c)
		width[c] = head[c].size ();
	for (const auto& row : rows)
		if (row.size () == head.size ())
			for (size_t c = 0; c < row.size (); ++c)
				width[c] = std::max (width[c], row[c].size ());
	auto line = [&] (const std::vector<std::string>& cells) {
		std::string text = "  ";
		for (size_t c = 0; c < cells.size (); ++c)
			text += (c ? "  " : "") + (c + 1 < cells.size () ? padded (cells[c], width[c]) : cells[c]);
		out << text << "\n";
	};
	line (head);
	for (const auto& row : rows)
		line (row);
	return out.str ();
}

} // namespace kvrender
