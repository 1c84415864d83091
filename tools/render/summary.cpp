#include "summary.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace kvrender {

namespace {

const char* const kReportedNames[Analysis::kReportedCount] = {"VuIn", "VuOut", "OverIn", "OverOut", "Above"};
constexpr int kAboveIndex = 4;

std::string format (const char* fmt, double value)
{
	char text[64];
	std::snprintf (text, sizeof (text), fmt, value);
	return text;
}

std::string dbText (double db)
{
	if (std::isinf (db) && db < 0)
		return "-inf";
	return format ("%+.2f", db);
}

std::string onOff (bool on) { return on ? "on" : "off"; }

double seconds (std::int64_t frames, double rate) { return rate > 0 ? static_cast<double> (frames) / rate : 0.0; }

double percent (std::int64_t part, std::int64_t whole)
{
	return whole > 0 ? 100.0 * static_cast<double> (part) / static_cast<double> (whole) : 0.0;
}

/** Minimal JSON output: objects and values, keys in the order written. */
class JsonWriter
{
public:
	void open (const char* key = nullptr)
	{
		item (key);
		out << '{';
		first = true;
		++depth;
	}
	void close ()
	{
		--depth;
		out << '\n' << std::string (static_cast<size_t> (depth) * 2, ' ') << '}';
		first = false;
	}
	void string (const char* key, const std::string& value)
	{
		item (key);
		quote (value);
	}
	void nullable (const char* key, const std::string& value)
	{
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
		if (!std::isfinite (value))
			out << "null";
		else
		{
			char text[40];
			// Whole numbers as such; others in the shortest text that reads back the same.
			if (value == std::floor (value) && std::fabs (value) < 1e15)
				std::snprintf (text, sizeof (text), "%.0f", value);
			else
				for (int precision = 1; precision <= 17; ++precision)
				{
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
	void item (const char* key)
	{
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
	out << "  plug-in          " << s.pluginName << " (" << s.plugin << ")\n";
	out << "  input            " << s.inputFormat << ", " << format ("%.0f Hz", rate) << ", "
	    << (s.channels == 1 ? "mono" : "stereo") << ", " << s.frames << " frames ("
	    << format ("%.3f s", seconds (s.frames, rate)) << ")\n";
	out << "  output           " << s.outputFormat << ", " << s.frames << " frames, aligned with the input\n";
	out << "  processing       " << (s.used64 ? "64" : "32") << "-bit, blocks of " << s.blockSize
	    << ", latency " << s.latency << " samples (" << format ("%.2f ms", 1000.0 * seconds (s.latency, rate))
	    << "), " << s.compensated << " skipped and flushed\n";
	out << "  settings         gain " << format ("%+.1f dB", s.settings.gainDb) << ", ceiling "
	    << format ("%.1f dB", s.settings.ceilingDb) << ", release " << format ("%.0f ms", s.settings.releaseMs)
	    << ", " << (s.settings.softKnee ? "soft" : "hard") << " knee, look-ahead " << onOff (s.settings.lookAhead)
	    << ", bypass " << onOff (s.settings.bypass) << "\n";
	out << "  input peak       " << dbText (toDb (s.inputPeak)) << " dBFS\n";
	out << "  output peak      " << dbText (toDb (s.outputPeak)) << " dBFS\n";
	out << "  gain reduction   " << format ("%.2f dB", s.maxGainReductionDb) << " at most";
	if (s.maxGainReductionFrame >= 0)
		out << format (" (at %.3f s)", seconds (s.maxGainReductionFrame, rate));
	out << "; input + gain against output, sample by sample\n";
	out << "  limiting         " << format ("%.3f s", seconds (above.litFrames, rate)) << " ("
	    << format ("%.1f %%", percent (above.litFrames, s.processedFrames)) << " of "
	    << format ("%.3f s", seconds (s.processedFrames, rate)) << " processed), by the \"Above\" lamp\n";
	out << "  reported values  last / largest as received";
	for (int i = 0; i < Analysis::kReportedCount; ++i)
	{
		const auto& v = s.reported[i];
		out << "\n    " << kReportedNames[i] << std::string (9 - std::string (kReportedNames[i]).size (), ' ');
		if (i < 2)
			out << format ("%.4f", v.last) << " / " << format ("%.4f", v.max) << "  ("
			    << format ("%.1f dB", v.max * 60.0 - 60.0) << " at most)";
		else
			out << onOff (v.last > 0.5) << " / " << onOff (v.max > 0.5) << "  (lit after " << v.litBlocks
			    << " of " << s.blocks << " blocks)";
	}
	out << "\n";
	if (!s.plot.empty ())
		out << "  plot             " << s.plot << "\n";
	return out.str ();
}

std::string formatJson (const Summary& s)
{
	const double rate = s.sampleRate;
	const auto& above = s.reported[kAboveIndex];
	JsonWriter j;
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
	j.open ("settings");
	j.number ("gain_db", s.settings.gainDb);
	j.number ("ceiling_db", s.settings.ceilingDb);
	j.number ("release_ms", s.settings.releaseMs);
	j.boolean ("soft_knee", s.settings.softKnee);
	j.boolean ("look_ahead", s.settings.lookAhead);
	j.boolean ("bypass", s.settings.bypass);
	j.close ();
	j.open ("gain_reduction");
	j.number ("max_db", s.maxGainReductionDb);
	j.number ("at_seconds", s.maxGainReductionFrame >= 0 ? seconds (s.maxGainReductionFrame, rate) : NAN);
	j.string ("measured_as", "input level + gain setting - output level, per sample on the louder channel, "
	                         "where input + gain is above -60 dBFS");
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
	j.close ();
	return j.text ();
}

} // namespace kvrender
