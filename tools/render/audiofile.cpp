/*
 * Connects the renderer to libsndfile. SndfileSource reads files as interleaved doubles, and
 * SndfileSink writes doubles or ints and reports write errors when closing. KeptAudio holds a
 * whole input in memory, as floats when its encoding fits a float exactly and as doubles
 * otherwise, and KeptReader replays it as a source. chooseOutputFormat picks the container and
 * encoding from the options, the output name and the input's format, then checks the pair with
 * libsndfile. The remaining helpers read the type and subtype bits of a format.
 */
#include "audiofile.h"

#include <sndfile.h>

#include <emmintrin.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <cstdint>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvrender {

namespace {

// Maps --format names to libsndfile major formats and labels. containerLabel returns null for any
// container not listed here.
struct Container
{
	const char* name;
	int format;
	const char* label;
};

const Container kContainers[] = {
	{"wav", SF_FORMAT_WAV, "WAV"},
	{"flac", SF_FORMAT_FLAC, "FLAC"},
	{"aiff", SF_FORMAT_AIFF, "AIFF"},
};

// Maps --bits names to libsndfile subtypes; encodingLabel returns null for subtypes not listed,
// such as 8-bit or compressed ones.
struct Encoding
{
	const char* name;
	int format;
	const char* label;
};

const Encoding kEncodings[] = {
	{"16", SF_FORMAT_PCM_16, "16-bit integer"},
	{"24", SF_FORMAT_PCM_24, "24-bit integer"},
	{"32", SF_FORMAT_PCM_32, "32-bit integer"},
	{"float", SF_FORMAT_FLOAT, "32-bit float"},
	{"double", SF_FORMAT_DOUBLE, "64-bit float"},
};

std::string lower (std::string text)
{
	std::transform (text.begin (), text.end (), text.begin (),
	                [] (unsigned char c) { return static_cast<char> (std::tolower (c)); });
	return text;
}

// Uses the text after the last dot, case-insensitively, and accepts the usual aliases. A dot
// inside a folder name does not count: "out.d/mix" gives 0, meaning unknown.
int containerFromName (const std::string& path)
{
	const auto slash = path.find_last_of ('/');
	const auto dot = path.find_last_of ('.');
	if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
		return 0;
	const std::string ext = lower (path.substr (dot + 1));
	if (ext == "wav" || ext == "wave")
		return SF_FORMAT_WAV;
	if (ext == "flac")
		return SF_FORMAT_FLAC;
	if (ext == "aif" || ext == "aiff" || ext == "aifc")
		return SF_FORMAT_AIFF;
	return 0;
}

const char* containerLabel (int container)
{
	for (const auto& c : kContainers)
		if (c.format == container)
			return c.label;
	return nullptr;
}

const char* encodingLabel (int encoding)
{
	for (const auto& e : kEncodings)
		if (e.format == encoding)
			return e.label;
	return nullptr;
}

} // namespace

std::unique_ptr<SndfileSource> SndfileSource::open (const std::string& path, std::string& error)
{
	// stat runs first so a missing file and a folder get clear messages before libsndfile is
	// involved.
	struct stat st {};
	if (::stat (path.c_str (), &st) != 0)
	{
		error = errno == ENOENT ? "input file '" + path + "' does not exist"
		                        : "cannot read '" + path + "': " + std::strerror (errno);
		return nullptr;
	}
	if (S_ISDIR (st.st_mode))
	{
		error = "input '" + path + "' is a folder, not an audio file";
		return nullptr;
	}
	const int fd = ::open (path.c_str (), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
	{
		error = "cannot read '" + path + "': " + std::strerror (errno);
		return nullptr;
	}
	SF_INFO info {};
	// With SF_TRUE, libsndfile closes the descriptor when the file is closed. sf_strerror
	// (nullptr) gives the error of the last failed open.
	SNDFILE* file = sf_open_fd (fd, SFM_READ, &info, SF_TRUE);
	if (!file)
	{
		error = "'" + path + "' is not an audio file that can be read (" + sf_strerror (nullptr) + ")";
		return nullptr;
	}
	std::unique_ptr<SndfileSource> source (new SndfileSource);
	source->file = file;
	source->numChannels = info.channels;
	source->rate = info.samplerate;
	source->numFrames = info.frames;
	source->sfFormat = info.format;
	return source;
}

SndfileSource::~SndfileSource ()
{
	if (file)
		sf_close (file);
}

std::int64_t SndfileSource::read (double* interleaved, std::int64_t count, std::string& error)
{
	// A short read without an error is the end of the file: fewer frames are returned, and 0 once
	// nothing is left. Only a real error returns -1.
	const sf_count_t got = sf_readf_double (file, interleaved, count);
	if (got < count && sf_error (file) != SF_ERR_NO_ERROR)
	{
		error = std::string ("reading the input failed: ") + sf_strerror (file);
		return -1;
	}
	return got;
}

std::unique_ptr<SndfileSink> SndfileSink::open (int fd, int format, int channels, int sampleRate,
                                                std::string& error)
{
	SF_INFO info {};
	info.format = format;
	info.channels = channels;
	info.samplerate = sampleRate;
	SNDFILE* file = sf_open_fd (fd, SFM_WRITE, &info, SF_TRUE);
	if (!file)
	{
		error = std::string ("cannot write the output: ") + sf_strerror (nullptr);
		return nullptr;
	}
	// Makes libsndfile clip samples beyond full scale when converting floating point to integer,
	// instead of letting them wrap.
	sf_command (file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
	std::unique_ptr<SndfileSink> sink (new SndfileSink);
	sink->file = file;
	return sink;
}

SndfileSink::~SndfileSink ()
{
	if (file)
		sf_close (file);
}

namespace {

bool allWritten (SNDFILE* file, sf_count_t put, std::int64_t count, std::string& error)
{
	// Any short write counts as a failure.
	if (put == count)
		return true;
	error = std::string ("writing the output failed: ") + sf_strerror (file);
	return false;
}

} // namespace

bool SndfileSink::write (const double* interleaved, std::int64_t count, std::string& error)
{
	return allWritten (file, sf_writef_double (file, interleaved, count), count, error);
}

bool SndfileSink::writeInts (const int* interleaved, std::int64_t count, std::string& error)
{
	return allWritten (file, sf_writef_int (file, interleaved, count), count, error);
}

bool SndfileSink::close (std::string& error)
{
	// 'file' is cleared first so the destructor does not close it a second time. The error state
	// is read before sf_close, and the number reported is that error, or else sf_close's result.
	SNDFILE* f = file;
	file = nullptr;
	sf_write_sync (f);
	const int err = sf_error (f);
	const int closed = sf_close (f);
	if (err != SF_ERR_NO_ERROR || closed != 0)
	{
		error = std::string ("finishing the output failed: ") + sf_error_number (err ? err : closed);
		return false;
	}
	return true;
}

namespace {

/** The samples of 'frames' frames, or -1 when they would take more than kMaxKeptBytes. */
std::int64_t keptSamples (std::int64_t frames, int channels, size_t sampleBytes)
{
	// The limit is tested by dividing, so samples times bytes is never formed. Floats may take
	// twice as many samples as doubles, and an unknown length (negative frames) also gives -1.
	const std::int64_t samples = frames * channels;
	return frames < 0 || samples > kMaxKeptBytes / static_cast<std::int64_t> (sampleBytes) ? -1 : samples;
}

/** Asks the kernel to back the room that 'data' reserves with huge pages where it can: the
    samples of a long file fill hundreds of megabytes once, and in 4 KiB pages that is a page
    fault every thousand samples (60 000 of them for 10 minutes of stereo as floats). */
void preferHugePages (const void* data, size_t bytes)
{
	constexpr std::uintptr_t kPage = 4096;
	// The start is rounded up and the end down to 4096-byte boundaries, so only whole pages inside
	// the allocation are advised. Data at 0x1010 with 10 000 bytes gives 0x2000 to 0x3000, exactly
	// one page.
	const auto from = (reinterpret_cast<std::uintptr_t> (data) + kPage - 1) & ~(kPage - 1);
	const auto to = (reinterpret_cast<std::uintptr_t> (data) + bytes) & ~(kPage - 1);
	if (to > from)
		::madvise (reinterpret_cast<void*> (from), to - from, MADV_HUGEPAGE); // a hint: refusal changes nothing
}

} // namespace

std::unique_ptr<KeptAudio> KeptAudio::make (const AudioSource& like, bool exactInFloat)
{
	// Returns null when the whole input would be too large to keep in memory.
	const std::int64_t samples = keptSamples (like.frames (), like.channels (), exactInFloat ? sizeof (float) : sizeof (double));
	if (samples < 0)
		return nullptr;
	std::unique_ptr<KeptAudio> audio (new KeptAudio);
	audio->numChannels = like.channels ();
	audio->rate = like.sampleRate ();
	audio->sfFormat = like.format ();
	audio->asFloats = exactInFloat;
	if (exactInFloat)
	{
		// Only capacity is reserved; append fills it, so with a known frame count no reallocation
		// should follow.
		audio->floats.reserve (static_cast<size_t> (samples));
		preferHugePages (audio->floats.data (), audio->floats.capacity () * sizeof (float));
	}
	else
	{
		audio->doubles.reserve (static_cast<size_t> (samples));
		preferHugePages (audio->doubles.data (), audio->doubles.capacity () * sizeof (double));
	}
	return audio;
}

void KeptAudio::append (const double* interleaved, std::int64_t frames)
{
	// In the float case each double is narrowed on insert, which loses nothing when the input's
	// encoding fits a float.
	const auto n = static_cast<size_t> (frames * numChannels);
	if (asFloats)
		floats.insert (floats.end (), interleaved, interleaved + n);
	else
		doubles.insert (doubles.end (), interleaved, interleaved + n);
	kept += frames;
}

// Holds a reference to the KeptAudio, which must outlive the reader. Each reader has its own
// position, so several passes can replay the same samples.
class KeptReader : public AudioSource
{
public:
	explicit KeptReader (const KeptAudio& audio) : kept (audio) {}
	int channels () const override { return kept.numChannels; }
	double sampleRate () const override { return kept.rate; }
	std::int64_t frames () const override { return kept.kept; }
	int format () const override { return kept.sfFormat; }
	std::int64_t read (double* interleaved, std::int64_t count, std::string&) override
	{
		// Reads at the end return 0 frames, like a file at its end.
		const std::int64_t n = std::min (count, kept.kept - position);
		const auto from = static_cast<size_t> (position * kept.numChannels);
		const auto samples = static_cast<size_t> (n * kept.numChannels);
		if (kept.asFloats)
		{
			// Four at a time (the compiler leaves this loop as it is written).
			const float* in = kept.floats.data () + from;
			size_t i = 0;
			for (; i + 4 <= samples; i += 4)
			{
				// Loads four floats, widens the low pair to doubles, then uses movehl to bring the
				// high pair down and widens that; the leftover samples are copied one by one.
				const __m128 v = _mm_loadu_ps (in + i);
				_mm_storeu_pd (interleaved + i, _mm_cvtps_pd (v));
				_mm_storeu_pd (interleaved + i + 2, _mm_cvtps_pd (_mm_movehl_ps (v, v)));
			}
			for (; i < samples; ++i)
				interleaved[i] = in[i];
		}
		else
			std::copy_n (kept.doubles.begin () + static_cast<std::ptrdiff_t> (from), samples, interleaved);
		position += n;
		return n;
	}

private:
	const KeptAudio& kept;
	std::int64_t position {0};
};

std::unique_ptr<AudioSource> KeptAudio::reader () const { return std::make_unique<KeptReader> (*this); }

int chooseOutputFormat (int inputFormat, int channels, const std::string& outputPath,
                        const std::string& container, const std::string& encoding, std::string& error)
{
	// The container comes from --format first, then the output's extension, then the input's
	// container if it is one of the three; otherwise it is an error. An unknown --format name
	// leaves 'major' at 0 and falls through to the extension.
	int major = 0;
	if (!container.empty ())
	{
		for (const auto& c : kContainers)
			if (container == c.name)
				major = c.format;
	}
	if (!major)
		major = containerFromName (outputPath);
	if (!major && containerLabel (inputFormat & SF_FORMAT_TYPEMASK))
		major = inputFormat & SF_FORMAT_TYPEMASK;
	if (!major)
	{
		error = "cannot tell the output format from '" + outputPath +
		        "': end its name in .wav, .flac or .aiff, or give --format";
		return 0;
	}

	// The encoding comes from --bits, else the input's subtype if it is listed, else 24-bit
	// integer.
	int minor = 0;
	if (!encoding.empty ())
	{
		for (const auto& e : kEncodings)
			if (encoding == e.name)
				minor = e.format;
	}
	else if (encodingLabel (inputFormat & SF_FORMAT_SUBMASK))
		minor = inputFormat & SF_FORMAT_SUBMASK;
	else
		minor = SF_FORMAT_PCM_24; // inputs in other encodings (8-bit, a-law, Vorbis...)

	SF_INFO info {};
	info.format = major | minor;
	info.channels = channels;
	// A placeholder rate: sf_format_check only needs a valid info to judge the container and
	// encoding pair.
	info.samplerate = 44100;
	// For example, a 32-bit float input written to "x.flac" with no --bits fails the check, since
	// FLAC holds no floats, and falls back to 24-bit. An explicit --bits is never overridden.
	if (!sf_format_check (&info) && encoding.empty () && major == SF_FORMAT_FLAC)
	{
		// A float or 32-bit input written as FLAC (named .flac): FLAC's widest samples.
		minor = SF_FORMAT_PCM_24;
		info.format = major | minor;
	}
	if (!sf_format_check (&info))
	{
		error = std::string (containerLabel (major)) + " files cannot hold " + encodingLabel (minor) +
		        " samples: choose another --bits" + (major == SF_FORMAT_FLAC ? " (16 or 24)" : "") +
		        " or --format";
		return 0;
	}
	return major | minor;
}

std::string describeFormat (int format)
{
	// Own labels where known, otherwise libsndfile's name for the format. An unknown container is
	// called "audio", and an unknown encoding is left out, so WAV with 16-bit PCM reads "WAV,
	// 16-bit integer".
	const char* c = containerLabel (format & SF_FORMAT_TYPEMASK);
	const char* e = encodingLabel (format & SF_FORMAT_SUBMASK);
	SF_FORMAT_INFO info {};
	std::string container = c ? c : "";
	if (!c)
	{
		info.format = format & SF_FORMAT_TYPEMASK;
		container = sf_command (nullptr, SFC_GET_FORMAT_INFO, &info, sizeof (info)) == 0 && info.name
		                ? info.name
		                : "audio";
	}
	std::string enc = e ? e : "";
	if (!e)
	{
		SF_FORMAT_INFO sub {};
		sub.format = format & SF_FORMAT_SUBMASK;
		enc = sf_command (nullptr, SFC_GET_FORMAT_INFO, &sub, sizeof (sub)) == 0 && sub.name ? sub.name : "";
	}
	return enc.empty () ? container : container + ", " + enc;
}

bool fitsInFloat (int format)
{
	const int minor = format & SF_FORMAT_SUBMASK;
	// A float's 24-bit significand holds every integer of up to 24 bits and any float sample
	// exactly; 32-bit integers and doubles do not fit.
	return minor == SF_FORMAT_FLOAT || (integerBits (format) > 0 && integerBits (format) <= 24);
}

bool isFloatEncoding (int format)
{
	const int minor = format & SF_FORMAT_SUBMASK;
	return minor == SF_FORMAT_FLOAT || minor == SF_FORMAT_DOUBLE;
}

int integerBits (int format)
{
	// Returns 0 for any non-integer subtype, such as float or compressed encodings.
	switch (format & SF_FORMAT_SUBMASK)
	{
		case SF_FORMAT_PCM_S8:
		case SF_FORMAT_PCM_U8: return 8;
		case SF_FORMAT_PCM_16: return 16;
		case SF_FORMAT_PCM_24: return 24;
		case SF_FORMAT_PCM_32: return 32;
		default: return 0;
	}
}

} // namespace kvrender
