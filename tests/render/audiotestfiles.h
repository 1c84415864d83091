// Small audio files made in the tests, and a scratch folder that cleans up.
#pragma once

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace testaudio {

struct Audio
{
	int channels {2};
	int sampleRate {44100};
	int format {SF_FORMAT_WAV | SF_FORMAT_FLOAT};
	std::vector<double> samples; // interleaved

	std::int64_t frames () const { return static_cast<std::int64_t> (samples.size ()) / channels; }
	// The caller must keep frame below frames () and channel below channels; for example, frame 3
	// of a stereo buffer reads indices 6 and 7.
	double at (std::int64_t frame, int channel) const { return samples[static_cast<size_t> (frame * channels + channel)]; }
};

inline bool writeFile (const std::string& path, const Audio& audio)
{
	SF_INFO info {};
	info.channels = audio.channels;
	info.samplerate = audio.sampleRate;
	info.format = audio.format;
	// sf_open fills info from these three fields and fails for a combination that the format does
	// not support, and then nothing is written.
	SNDFILE* f = sf_open (path.c_str (), SFM_WRITE, &info);
	if (!f)
		return false;
	// With clipping on, libsndfile saturates values beyond ±1 when it converts to an integer
	// format, so they do not wrap around.
	sf_command (f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
	const sf_count_t n = sf_writef_double (f, audio.samples.data (), audio.frames ());
	sf_close (f);
	// The file is closed before the check, so a short write still leaves a closed file; success
	// needs every frame written.
	return n == audio.frames ();
}

inline bool readFile (const std::string& path, Audio& audio)
{
	SF_INFO info {};
	SNDFILE* f = sf_open (path.c_str (), SFM_READ, &info);
	if (!f)
		return false;
	audio.channels = info.channels;
	audio.sampleRate = info.samplerate;
	audio.format = info.format;
	// sf_open has filled info, so the buffer is sized to the whole file before the single read.
	audio.samples.assign (static_cast<size_t> (info.frames * info.channels), 0.0);
	const sf_count_t n = sf_readf_double (f, audio.samples.data (), info.frames);
	sf_close (f);
	return n == info.frames;
}

/** Raw integer samples, for bit-exact comparisons of integer files. */
inline std::vector<int> readInts (const std::string& path)
{
	SF_INFO info {};
	SNDFILE* f = sf_open (path.c_str (), SFM_READ, &info);
	if (!f)
		return {};
	// Samples that the read does not reach stay 0, because the vector is zero-filled and the read
	// count is not checked.
	std::vector<int> out (static_cast<size_t> (info.frames * info.channels));
	sf_readf_int (f, out.data (), info.frames);
	sf_close (f);
	return out;
}

/** Deterministic music-like material: two sines and noise bursts with peaks around 'peak'. */
inline Audio makeProgramme (int frames, double peak, int channels = 2, int sampleRate = 44100)
{
	Audio a;
	a.channels = channels;
	a.sampleRate = sampleRate;
	a.samples.resize (static_cast<size_t> (frames * channels));
	std::uint32_t seed = 12345;
	for (int i = 0; i < frames; ++i)
	{
		const double t = static_cast<double> (i) / sampleRate;
		// Bursts take the first 2000 of every 6000 frames: frames 0 to 1999 and 6000 to 7999 are
		// loud, and 2000 to 5999 are quiet.
		const bool burst = (i / 2000) % 3 == 0;
		for (int c = 0; c < channels; ++c)
		{
			// One generator step per channel per frame from a fixed seed, so the same arguments
			// always give the same samples.
			seed = seed * 1664525u + 1013904223u;
			// seed >> 8 is below 2^24, and dividing by 8388608 (2^23) gives [0, 2), so the noise
			// lies in [-1, 1).
			const double noise = (static_cast<double> (seed >> 8) / 8388608.0 - 1.0);
			// Channel c has a tone of 220 + 110·c Hz: 220 Hz on channel 0 and 330 Hz on channel 1.
			const double tone = std::sin (6.283185307179586 * (220.0 + 110.0 * c) * t);
			// Bursts stay within ±peak because 0.6 + 0.4 = 1; quiet stretches stay within
			// ±0.25·peak.
			a.samples[static_cast<size_t> (i * channels + c)] =
				peak * (burst ? 0.6 * tone + 0.4 * noise : 0.25 * tone);
		}
	}
	return a;
}

/** A folder under the build tree's temporary space, removed with its files. */
class ScratchDir
{
public:
	ScratchDir ()
	{
		char pattern[] = "/tmp/kvrender-test-XXXXXX";
		// mkdtemp replaces the X's in pattern in place and creates the folder, so made points into
		// pattern and is copied into dir.
		const char* made = ::mkdtemp (pattern);
		dir = made ? made : "/tmp";
	}
	~ScratchDir ()
	{
		// The files go first, because rmdir removes only an empty folder.
		for (const auto& name : list ())
			::unlink ((dir + "/" + name).c_str ());
		::rmdir (dir.c_str ());
	}
	std::string path (const std::string& name) const { return dir + "/" + name; }
	const std::string& folder () const { return dir; }

	/** Every entry, hidden ones included (temporaries start with a dot). */
	std::vector<std::string> list () const
	{
		std::vector<std::string> names;
		if (DIR* d = ::opendir (dir.c_str ()))
		{
			while (dirent* e = ::readdir (d))
			{
				const std::string n = e->d_name;
				if (n != "." && n != "..")
					names.push_back (n);
			}
			::closedir (d);
		}
		return names;
	}

private:
	std::string dir;
};

inline bool exists (const std::string& path)
{
	struct stat st {};
	// A successful stat means something exists at the path, whether a file or a folder.
	return ::stat (path.c_str (), &st) == 0;
}

} // namespace testaudio
