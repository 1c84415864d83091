// The same host calls, with the same input samples and parameter values, through the
// Linux and the Windows builds of the bundle. The two platforms share the arithmetic
// but not the math library (log10, pow, exp): this program measures what that costs.
//
//   kv_crosscheck record <bundle> <session file> <results file> [sessions]
//       random sessions (as in the engine tests) through the bundle, checked against
//       the reference; every call and its inputs go to the session file, the outputs
//       to the results file
//   kv_crosscheck replay <bundle> <session file> <results file>
//       the recorded calls through another build of the bundle
//   kv_crosscheck compare <results file> <results file>
//       the largest difference of the outputs, and how many samples and points differ
#include "bundleside.h"
#include "scenario.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>

namespace kvtest {
namespace {

// Tags each record in the session file: one byte, followed by the fields that this call writes,
// which replay reads back in the same order.
enum class Call : uint8_t
{
	kSetup = 1,
	kActive = 2,
	kProcess = 3,
};

// Values go out as their raw in-memory bytes, in the machine's own sizes and byte order, with no
// header or field markers.
struct Writer
{
	std::ofstream out;
	explicit Writer (const std::string& path) : out (path, std::ios::binary | std::ios::trunc) {}
	template <typename T>
	void put (T v) { out.write (reinterpret_cast<const char*> (&v), sizeof v); }
	template <typename T>
	void putVector (const std::vector<T>& v)
	{
		// A vector is stored as a 64-bit element count followed by the elements' bytes; getVector
		// relies on the count coming first.
		put<uint64_t> (v.size ());
		if (!v.empty ())
			out.write (reinterpret_cast<const char*> (v.data ()), static_cast<std::streamsize> (v.size () * sizeof (T)));
	}
};

struct Reader
{
	std::ifstream in;
	explicit Reader (const std::string& path) : in (path, std::ios::binary) {}
	template <typename T>
	T get ()
	{
		T v {};
		in.read (reinterpret_cast<char*> (&v), sizeof v);
		return v;
	}
	template <typename T>
	std::vector<T> getVector ()
	{
		const auto n = get<uint64_t> ();
		// A failed count read, or a count above 2^32, marks the stream failed and returns an empty
		// vector, so a damaged count never becomes a huge allocation. Later get calls on the
		// failed stream then return value-initialised zeros.
		if (!in || n > (uint64_t (1) << 32))
		{
			in.setstate (std::ios::failbit);
			return {};
		}
		std::vector<T> v (static_cast<size_t> (n));
		if (n)
			in.read (reinterpret_cast<char*> (v.data ()), static_cast<std::streamsize> (n * sizeof (T)));
		return v;
	}
};

// The field order here must match readBlock exactly. refused is a set, so it is written as a
// vector of its ids and rebuilt into a set on reading.
void writeBlock (Writer& w, const Block& b)
{
	w.put<int32_t> (b.numSamples);
	w.putVector (b.left);
	w.putVector (b.right);
	w.put<uint8_t> (b.inputChanges);
	w.put<uint64_t> (b.changes.size ());
	for (const Change& c : b.changes)
	{
		w.put<uint32_t> (c.id);
		w.put<double> (c.value);
	}
	w.put<uint64_t> (b.silenceFlags);
	w.put<uint8_t> (b.outputChanges);
	w.putVector (std::vector<ParamID> (b.refused.begin (), b.refused.end ()));
	w.put<uint8_t> (b.inPlace);
}

Block readBlock (Reader& r)
{
	Block b;
	b.numSamples = r.get<int32_t> ();
	b.left = r.getVector<double> ();
	b.right = r.getVector<double> ();
	b.inputChanges = r.get<uint8_t> () != 0;
	const auto changes = r.get<uint64_t> ();
	// The loop stops once the stream fails, so a damaged change count does not run through
	// billions of empty reads.
	for (uint64_t i = 0; i < changes && r.in; ++i)
	{
		Change c;
		c.id = r.get<uint32_t> ();
		c.value = r.get<double> ();
		b.changes.push_back (c);
	}
	b.silenceFlags = r.get<uint64_t> ();
	b.outputChanges = r.get<uint8_t> () != 0;
	for (ParamID id : r.getVector<ParamID> ())
		b.refused.insert (id);
	b.inPlace = r.get<uint8_t> () != 0;
	return b;
}

// Samples are kept as 64-bit patterns, which readResult reads back as uint64_t. This lets compare
// test exact equality and recover the doubles with fromBits.
void writeResult (Writer& w, const Result& r)
{
	w.putVector (r.left);
	w.putVector (r.right);
	w.put<uint64_t> (r.points.size ());
	for (const Point& p : r.points)
	{
		w.put<uint32_t> (p.id);
		w.put<int32_t> (p.offset);
		w.put<uint64_t> (p.bits);
	}
}

Result readResult (Reader& r)
{
	Result res;
	res.left = r.getVector<uint64_t> ();
	res.right = r.getVector<uint64_t> ();
	const auto n = r.get<uint64_t> ();
	for (uint64_t i = 0; i < n && r.in; ++i)
	{
		Point p;
		p.id = r.get<uint32_t> ();
		p.offset = r.get<int32_t> ();
		p.bits = r.get<uint64_t> ();
		res.points.push_back (p);
	}
	return res;
}

/** A side that passes every call on and writes it down, with its outputs. */
template <typename Inner>
class RecordingSide
{
public:
	RecordingSide (Inner& inner, Writer& session, Writer& results) : inner (inner), session (session), results (results) {}
	static constexpr const char* name () { return Inner::name (); }

	// Each call writes its tag and arguments before passing the call on, so the session file holds
	// the calls in the order the scenario made them.
	void setup (double rate, bool use64)
	{
		session.put (Call::kSetup);
		session.put<double> (rate);
		session.put<uint8_t> (use64);
		inner.setup (rate, use64);
	}
	void setActive (bool state)
	{
		session.put (Call::kActive);
		session.put<uint8_t> (state);
		inner.setActive (state);
	}
	// The block goes to the session file and the result to the results file, one result per
	// process call. replay writes its results in the same order, so compare can pair the two files
	// block by block.
	Result process (const Block& b)
	{
		session.put (Call::kProcess);
		writeBlock (session, b);
		Result r = inner.process (b);
		writeResult (results, r);
		return r;
	}

private:
	Inner& inner;
	Writer& session;
	Writer& results;
};

std::shared_ptr<kvhost::Module> openBundle (const std::string& path)
{
	std::string error;
	auto module = kvhost::Module::open (path, error);
	if (!module)
		std::cerr << "cannot open " << path << ": " << error << "\n";
	return module;
}

int record (const std::string& bundle, const std::string& sessionPath, const std::string& resultsPath, int sessions)
{
	auto module = openBundle (bundle);
	if (!module)
		return 2;
	Writer session (sessionPath), results (resultsPath);
	for (int i = 0; i < sessions; ++i)
	{
		BundleSide bundleSide (module);
		ReferenceSide reference;
		RecordingSide<BundleSide> recording (bundleSide, session, results);
		// The value 2 is not a state that setActive writes. It marks a session boundary, where
		// replay creates a new BundleSide, just as this loop creates a fresh instance for each
		// session.
		session.put (Call::kActive); // a fresh instance starts each session
		session.put<uint8_t> (2);
		ScenarioOptions options;
		// Each session gets its own seed starting at 301, so the default of 4 sessions uses seeds
		// 301 to 304.
		options.seed = 301 + static_cast<uint64_t> (i);
		options.totalSamples = 1000000;
		const std::string difference = compareSessions (recording, reference, options);
		if (!difference.empty ())
		{
			std::cerr << "the bundle differs from the reference: " << difference << "\n";
			return 1;
		}
	}
	// The exit codes are 0 when every session matches and both files were written, 1 when the
	// bundle and the reference disagree, and 2 when the module or a file fails.
	return session.out && results.out ? 0 : 2;
}

int replay (const std::string& bundle, const std::string& sessionPath, const std::string& resultsPath)
{
	auto module = openBundle (bundle);
	if (!module)
		return 2;
	Reader session (sessionPath);
	Writer results (resultsPath);
	std::unique_ptr<BundleSide> side;
	uint64_t calls = 0;
	for (;;)
	{
		// A clean end of the session file makes this tag read fail, which ends the loop.
		const auto call = static_cast<Call> (session.get<uint8_t> ());
		if (!session.in)
			break;
		++calls;
		// Only the process branch checks that side exists. An unknown tag, or a process call
		// before the first boundary marker, counts as a damaged file.
		if (call == Call::kSetup)
		{
			const double rate = session.get<double> ();
			const bool use64 = session.get<uint8_t> () != 0;
			side->setup (rate, use64);
		}
		else if (call == Call::kActive)
		{
			const uint8_t state = session.get<uint8_t> ();
			if (state == 2)
				side = std::make_unique<BundleSide> (module);
			else
				side->setActive (state != 0);
		}
		else if (call == Call::kProcess && side)
			writeResult (results, side->process (readBlock (session)));
		else
		{
			std::cerr << "damaged session file at call " << calls << "\n";
			return 2;
		}
	}
	std::cout << "replayed " << calls << " calls\n";
	return results.out ? 0 : 2;
}

int compare (const std::string& pathA, const std::string& pathB)
{
	Reader a (pathA), b (pathB);
	uint64_t blocks = 0, samples = 0, differing = 0, pointsDiffering = 0, points = 0;
	double largest = 0.0, largestRelative = 0.0, atA = 0.0, atB = 0.0, largestPoint = 0.0;
	for (;;)
	{
		const Result ra = readResult (a);
		const Result rb = readResult (b);
		if (!a.in || !b.in)
		{
			// A normal finish is both files running out together at a block boundary. If only one
			// of them reached its end, the two runs made different numbers of process calls.
			if (a.in.eof () != b.in.eof ())
			{
				std::cerr << "the results files have different lengths\n";
				return 2;
			}
			break;
		}
		++blocks;
		if (ra.left.size () != rb.left.size () || ra.right.size () != rb.right.size ())
		{
			std::cerr << "block " << blocks << " has different sizes\n";
			return 2;
		}
		for (int ch = 0; ch < 2; ++ch)
		{
			const auto& x = ch ? ra.right : ra.left;
			const auto& y = ch ? rb.right : rb.left;
			for (size_t i = 0; i < x.size (); ++i)
			{
				++samples;
				// Bit patterns are compared, so +0 and -0 count as different, and two NaNs are
				// equal only when their bits match.
				if (x[i] == y[i])
					continue;
				++differing;
				const double u = fromBits (x[i]), v = fromBits (y[i]);
				const double d = std::fabs (u - v);
				// Written as !(d <= largest) so that a NaN difference, from infinities or NaNs,
				// still replaces largest. Once largest is NaN, every later differing sample also
				// passes this test and replaces it.
				if (!(d <= largest))
				{
					largest = d;
					atA = u;
					atB = v;
				}
				// The relative difference is taken against the larger magnitude: for example, 1.0
				// against 1.5 gives 0.5 / 1.5 ≈ 0.333. Pairs whose magnitudes are both zero, such
				// as +0 and -0, are skipped.
				const double m = std::max (std::fabs (u), std::fabs (v));
				if (m > 0.0 && d / m > largestRelative)
					largestRelative = d / m;
			}
		}
		// The points of each block are counted as the length of the longer of the two lists.
		points += std::max (ra.points.size (), rb.points.size ());
		if (!(ra.points == rb.points))
		{
			++pointsDiffering;
			// A different number of points, or a different id at the same position, is recorded as
			// an infinite largest point difference.
			if (ra.points.size () != rb.points.size ())
				largestPoint = std::numeric_limits<double>::infinity ();
			else
				for (size_t i = 0; i < ra.points.size (); ++i)
				{
					const double d = ra.points[i].id == rb.points[i].id
					                     ? std::fabs (fromBits (ra.points[i].bits) - fromBits (rb.points[i].bits))
					                     : std::numeric_limits<double>::infinity ();
					largestPoint = std::max (largestPoint, d);
				}
		}
	}
	std::printf ("blocks %" PRIu64 ", samples %" PRIu64 ", samples that differ %" PRIu64 " (%.6f %%)\n", blocks,
	             samples, differing, samples ? 100.0 * double (differing) / double (samples) : 0.0);
	std::printf ("largest difference %.17g (%.17g against %.17g), largest relative difference %.3g\n", largest,
	             atA, atB, largestRelative);
	std::printf ("output parameter points %" PRIu64 ", blocks whose points differ %" PRIu64
	             ", largest difference of a point's value %.3g\n",
	             points, pointsDiffering, largestPoint);
	return 0;
}

} // namespace
} // namespace kvtest

int main (int argc, char** argv)
{
	// Without a sessions argument, record runs 4 sessions. atoi turns text that is not a number
	// into 0, which records no sessions.
	const std::string mode = argc > 1 ? argv[1] : "";
	if (mode == "record" && (argc == 5 || argc == 6))
		return kvtest::record (argv[2], argv[3], argv[4], argc == 6 ? std::atoi (argv[5]) : 4);
	if (mode == "replay" && argc == 5)
		return kvtest::replay (argv[2], argv[3], argv[4]);
	if (mode == "compare" && argc == 4)
		return kvtest::compare (argv[2], argv[3]);
	std::cerr << "usage: kv_crosscheck record <bundle> <session> <results> [sessions]\n"
	             "       kv_crosscheck replay <bundle> <session> <results>\n"
	             "       kv_crosscheck compare <results> <results>\n";
	return 2;
}
