// Throughput of kv-tarvic-render against a plain copy of the same file, in
// the same run: a 10-minute 48 kHz stereo 24-bit WAV of music-like material
// (made here, the same every run) is copied with a libsndfile read/write loop,
// rendered by the built program as a user runs it (no plot; loudness and true
// peak of input and output measured, as always), and rendered for delivery
// (--target-lufs -14 --max-true-peak -1, the search's passes included): as it
// is done now, with True Peak holding the ceiling at the limit and only the
// gain searched, and with --true-peak=off, where the ceiling is lowered in
// trial passes instead. The delivery rows give the passes that the search took
// and the loudness and true peak it reached. For scale, libebur128 alone
// measures the file once with everything the summary shows.
//
//   render_bench [minutes] [repeats] [input.wav]   (defaults: 10 minutes, 3 repeats)
//
// An input file replaces the music made here (e.g. music rendered from MIDI with
// fluidsynth). KV_RENDER_PROGRAM in the environment names another renderer to
// time (an older build, for a figure from before a change).
//
// Figures: the best wall-clock time of the repeats (the three are taken in
// turn, so that a busy moment of the machine spreads over all of them), and the
// processor time (user + system, all threads) of that run; the ratios of the
// plain render to the copy and of the delivery renders to the plain render, the
// goals being 3, 1.6 with True Peak (at most 2 trial passes) and 2 without.
#include <ebur128.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kChunk = 4096;

struct Timing
{
	double wall {INFINITY};
	double cpu {0.0};
};

double cpuSeconds (int who)
{
	rusage u {};
	::getrusage (who, &u);
	return static_cast<double> (u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
	       static_cast<double> (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

/** Runs 'fn' once; keeps the run in 't' when it is the fastest so far ('who': whose processor
    time). */
template <typename Fn>
void timeOnce (Timing& t, int who, Fn fn)
{
	const double cpu0 = cpuSeconds (who);
	const auto start = std::chrono::steady_clock::now ();
	fn ();
	const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now () - start).count ();
	const double cpu = cpuSeconds (who) - cpu0;
	if (wall < t.wall)
		t = {wall, cpu};
}

/** Bars of a kick, a snare and hi-hats over a bass line and a pad, with the level changing
    from section to section: peaks that the limiter catches and quieter stretches between. */
void makeMusic (const std::string& path, double minutes)
{
	SF_INFO info {};
	info.samplerate = kRate;
	info.channels = 2;
	info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
	SNDFILE* f = sf_open (path.c_str (), SFM_WRITE, &info);
	if (!f)
	{
		std::fprintf (stderr, "cannot write %s\n", path.c_str ());
		std::exit (1);
	}
	const auto frames = static_cast<std::int64_t> (minutes * 60.0 * kRate);
	std::vector<double> block (2 * kChunk);
	std::uint64_t noise = 0x9E3779B97F4A7C15ull;
	double bassPhase = 0.0, padPhase = 0.0, hat = 0.0;
	const double beat = 0.5 * kRate;
	for (std::int64_t at = 0; at < frames; at += kChunk)
	{
		const int n = static_cast<int> (std::min<std::int64_t> (kChunk, frames - at));
		for (int i = 0; i < n; ++i)
		{
			const std::int64_t t = at + i;
			const double inBeat = std::fmod (static_cast<double> (t), beat) / kRate;
			const auto beatIndex = static_cast<std::int64_t> (static_cast<double> (t) / beat);
			const double section = 0.6 + 0.4 * std::sin (6.283185307179586 * static_cast<double> (t) / (kRate * 37.0));
			noise ^= noise << 13;
			noise ^= noise >> 7;
			noise ^= noise << 17;
			const double white = static_cast<double> (noise >> 11) / 4503599627370496.0 - 1.0;
			const double kick = beatIndex % 2 == 0 ? std::sin (6.283185307179586 * (50.0 + 120.0 * std::exp (-inBeat / 0.03)) * inBeat) *
			                                             std::exp (-inBeat / 0.15)
			                                       : 0.0;
			const double snare = beatIndex % 2 == 1 ? white * std::exp (-inBeat / 0.08) : 0.0;
			hat = 0.5 * (white - hat);
			const double hats = hat * std::exp (-std::fmod (inBeat, 0.125) / 0.01);
			bassPhase += 6.283185307179586 * (beatIndex % 4 < 2 ? 55.0 : 41.2) / kRate;
			padPhase += 6.283185307179586 * 220.0 / kRate;
			const double bass = 0.5 * std::sin (bassPhase);
			const double pad = 0.12 * (std::sin (padPhase) + 0.5 * std::sin (1.5 * padPhase));
			const double mid = section * (0.55 * kick + 0.35 * snare + 0.25 * bass + pad);
			block[static_cast<size_t> (2 * i)] = 0.9 * (mid + 0.15 * hats);
			block[static_cast<size_t> (2 * i + 1)] = 0.9 * (mid - 0.12 * hats);
		}
		sf_writef_double (f, block.data (), n);
	}
	sf_close (f);
}

/** The plain copy: frames read and written as they come, in the file's own format. */
void copyFile (const std::string& from, const std::string& to)
{
	SF_INFO in {};
	SNDFILE* a = sf_open (from.c_str (), SFM_READ, &in);
	SF_INFO out = in;
	SNDFILE* b = sf_open (to.c_str (), SFM_WRITE, &out);
	std::vector<int> buffer (static_cast<size_t> (kChunk * in.channels));
	sf_count_t n;
	while ((n = sf_readf_int (a, buffer.data (), kChunk)) > 0)
		sf_writef_int (b, buffer.data (), n);
	sf_close (a);
	sf_close (b);
}

/** The measurement that the renderer makes of each side, alone on one thread. */
void measureFile (const std::string& path)
{
	SF_INFO in {};
	SNDFILE* a = sf_open (path.c_str (), SFM_READ, &in);
	ebur128_state* st = ebur128_init (static_cast<unsigned> (in.channels), static_cast<unsigned long> (in.samplerate),
	                                  EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_S | EBUR128_MODE_M |
	                                      EBUR128_MODE_TRUE_PEAK);
	std::vector<double> buffer (static_cast<size_t> (in.samplerate / 10 * in.channels));
	sf_count_t n;
	double v = 0.0;
	while ((n = sf_readf_double (a, buffer.data (), in.samplerate / 10)) > 0)
	{
		ebur128_add_frames_double (st, buffer.data (), static_cast<size_t> (n));
		ebur128_loudness_momentary (st, &v);
		ebur128_loudness_shortterm (st, &v);
	}
	ebur128_loudness_global (st, &v);
	ebur128_destroy (&st);
	sf_close (a);
}

/** What a delivery render's JSON summary says of its passes and of the output. */
struct DeliveryFigures
{
	int renderPasses {0};
	int trialPasses {0};
	double integrated {NAN};
	double truePeak {NAN};
};

/** The number after '"key": ' in 'text', searched from 'from' on. */
double jsonNumber (const std::string& text, const std::string& key, size_t from = 0)
{
	const auto at = text.find ("\"" + key + "\": ", from);
	return at == std::string::npos ? NAN : std::strtod (text.c_str () + at + key.size () + 4, nullptr);
}

DeliveryFigures readDelivery (const std::string& path)
{
	std::string text;
	if (std::FILE* f = std::fopen (path.c_str (), "r"))
	{
		char buffer[4096];
		size_t n;
		while ((n = std::fread (buffer, 1, sizeof (buffer), f)) > 0)
			text.append (buffer, n);
		std::fclose (f);
	}
	DeliveryFigures d;
	d.renderPasses = static_cast<int> (jsonNumber (text, "render_passes"));
	d.trialPasses = static_cast<int> (jsonNumber (text, "trial_passes"));
	const auto output = text.find ("\"output\": {", text.find ("\"loudness\": {"));
	d.integrated = jsonNumber (text, "integrated_lufs", output);
	d.truePeak = jsonNumber (text, "true_peak_dbtp", output);
	return d;
}

/** Runs the renderer; its standard output goes to 'report' (nothing kept when empty). */
void renderFile (const std::string& from, const std::string& to, std::vector<const char*> options = {},
                 const std::string& report = "")
{
	const char* other = std::getenv ("KV_RENDER_PROGRAM");
	const char* program = other && *other ? other : KV_RENDER_PROGRAM;
	std::fflush (stdout);
	const pid_t pid = ::fork ();
	if (pid == 0)
	{
		if (!std::freopen (report.empty () ? "/dev/null" : report.c_str (), "w", stdout))
			::_exit (126);
		std::vector<const char*> args = {program, "--quiet", "--plugin", KV_BUNDLE_PATH};
		args.insert (args.end (), options.begin (), options.end ());
		args.insert (args.end (), {from.c_str (), to.c_str (), nullptr});
		::execv (program, const_cast<char* const*> (args.data ()));
		::_exit (127);
	}
	int status = 0;
	::waitpid (pid, &status, 0);
	if (!WIFEXITED (status) || WEXITSTATUS (status) != 0)
	{
		std::fprintf (stderr, "the renderer failed (status %d)\n", status);
		std::exit (1);
	}
}

} // namespace

int main (int argc, char** argv)
{
	const double minutes = argc > 1 ? std::atof (argv[1]) : 10.0;
	const int repeats = argc > 2 ? std::max (1, std::atoi (argv[2])) : 3;
	const std::string given = argc > 3 ? argv[3] : "";
	char folder[] = "/tmp/kv-render-bench-XXXXXX";
	if (!::mkdtemp (folder))
		return 1;
	const std::string dir = folder;
	const std::string made = dir + "/music.wav", copy = dir + "/copy.wav", output = dir + "/rendered.wav";
	const std::string held = dir + "/held.json", searched = dir + "/searched.json";
	const std::string input = given.empty () ? made : given;

	if (given.empty ())
		makeMusic (made, minutes);
	SF_INFO info {};
	if (SNDFILE* f = sf_open (input.c_str (), SFM_READ, &info))
		sf_close (f);
	const double audio = static_cast<double> (info.frames) / std::max (1, info.samplerate);
	std::printf ("kv-tarvic-render throughput: %s, %.1f minutes at %d Hz, %d channels, best of %d, %u cores\n",
	             given.empty () ? "music made here" : given.c_str (), audio / 60.0, info.samplerate, info.channels,
	             repeats, std::thread::hardware_concurrency ());
	copyFile (input, copy); // the file in the page cache for everyone

	// An older renderer (KV_RENDER_PROGRAM) knows no --true-peak: its delivery is the one row.
	const char* other = std::getenv ("KV_RENDER_PROGRAM");
	const bool older = other && *other;
	Timing copied, plain, delivery, ceilingSearch, measured;
	for (int i = 0; i < repeats; ++i)
	{
		timeOnce (copied, RUSAGE_SELF, [&] { copyFile (input, copy); });
		timeOnce (plain, RUSAGE_CHILDREN, [&] { renderFile (input, output); });
		// Look-ahead named, though a delivery render takes it unless told otherwise: older builds
		// did not.
		timeOnce (delivery, RUSAGE_CHILDREN, [&] {
			renderFile (input, output, {"--target-lufs", "-14", "--max-true-peak", "-1", "--look-ahead", "--json"}, held);
		});
		if (!older)
			timeOnce (ceilingSearch, RUSAGE_CHILDREN, [&] {
				renderFile (input, output,
				            {"--target-lufs", "-14", "--max-true-peak", "-1", "--look-ahead", "--true-peak=off", "--json"},
				            searched);
			});
	}
	timeOnce (measured, RUSAGE_SELF, [&] { measureFile (input); });

	auto row = [&] (const char* what, const Timing& t) {
		std::printf ("  %-46s %7.2f s wall  %7.2f s cpu  %7.1fx real time  %6.2fx copy (wall)\n", what, t.wall, t.cpu,
		             audio / t.wall, t.wall / copied.wall);
	};
	auto passes = [] (const std::string& report) {
		const DeliveryFigures d = readDelivery (report);
		std::printf ("  %-46s %d render passes (%d trial%s, then the render), %.2f LUFS, %+.4f dBTP\n", "",
		             d.renderPasses, d.trialPasses, d.trialPasses == 1 ? "" : "s", d.integrated, d.truePeak);
	};
	row ("libsndfile copy (read and write, int)", copied);
	row ("kv-tarvic-render (no plot)", plain);
	row ("kv-tarvic-render --target-lufs -14 --max-true-peak -1", delivery);
	passes (held);
	if (!older)
	{
		row ("  the same with --true-peak=off", ceilingSearch);
		passes (searched);
	}
	row ("libebur128 alone, one side (read + measure)", measured);
	std::printf ("  plain render / copy:       %5.2f  (goal: at most 3)\n", plain.wall / copied.wall);
	std::printf ("  delivery / plain render:   %5.2f  (goal: at most 1.6)\n", delivery.wall / plain.wall);
	if (!older)
		std::printf ("  the same, True Peak off:   %5.2f  (goal: at most 2)\n", ceilingSearch.wall / plain.wall);

	for (const auto& f : {made, copy, output, held, searched})
		std::remove (f.c_str ());
	::rmdir (folder);
	return 0;
}
