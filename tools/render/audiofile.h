// Audio files through libsndfile: a source that reads interleaved frames as
// doubles and a sink that writes them, with the output format chosen from
// the input's, the output's name and the options.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// SNDFILE names another struct in older libsndfile (1.0: SNDFILE_tag) than in newer (1.1 and
// later: sf_private_tag); its own header says which.
#include <sndfile.h>

namespace kvrender {

/** Where the render loop takes its frames from: a file or a generated signal. */
class AudioSource
{
public:
	virtual ~AudioSource () = default;
	virtual int channels () const = 0;
	virtual double sampleRate () const = 0;
	virtual std::int64_t frames () const = 0;
	/** libsndfile's format word of the source (container | encoding). */
	virtual int format () const = 0;
	/** Reads up to 'count' frames, interleaved; returns how many were read (0 at the end,
	    -1 on a read error, with 'error' set). */
	virtual std::int64_t read (double* interleaved, std::int64_t count, std::string& error) = 0;
};

class AudioSink
{
public:
	virtual ~AudioSink () = default;
	virtual bool write (const double* interleaved, std::int64_t count, std::string& error) = 0;
	/** Integers as libsndfile's int functions take them (the value in the top bits). */
	virtual bool writeInts (const int* interleaved, std::int64_t count, std::string& error) = 0;
	/** Finishes the file (headers, FLAC frames); false with 'error' when that fails. */
	virtual bool close (std::string& error) = 0;
};

class SndfileSource : public AudioSource
{
public:
	/** Null with 'error' when the file is missing, unreadable or not audio that libsndfile
	    reads. */
	static std::unique_ptr<SndfileSource> open (const std::string& path, std::string& error);
	~SndfileSource () override;

	int channels () const override { return numChannels; }
	double sampleRate () const override { return rate; }
	std::int64_t frames () const override { return numFrames; }
	int format () const override { return sfFormat; }
	std::int64_t read (double* interleaved, std::int64_t count, std::string& error) override;

private:
	SndfileSource () = default;
	SNDFILE* file {nullptr};
	int numChannels {0};
	double rate {0.0};
	std::int64_t numFrames {0};
	int sfFormat {0};
};

class SndfileSink : public AudioSink
{
public:
	/** Writes to an open file descriptor (the sink closes it). Clipping is on for integer
	    encodings: values beyond full scale are held at full scale instead of wrapping. */
	static std::unique_ptr<SndfileSink> open (int fd, int format, int channels, int sampleRate,
	                                          std::string& error);
	~SndfileSink () override;

	bool write (const double* interleaved, std::int64_t count, std::string& error) override;
	bool writeInts (const int* interleaved, std::int64_t count, std::string& error) override;
	bool close (std::string& error) override;

private:
	SndfileSink () = default;
	SNDFILE* file {nullptr};
};

/** How many bytes of samples a delivery search keeps in memory of the input that it renders
    several times: 768 MiB, a little over half an hour of 48 kHz stereo at 24 bits or less.
    Longer files are read again for every pass. */
constexpr std::int64_t kMaxKeptBytes = std::int64_t {768} << 20;

/** Decoded samples kept in memory: as floats when the file's samples fit into a float
    exactly (integers of up to 24 bits, 32-bit floats), else as doubles. */
class KeptAudio
{
public:
	/** Null when 'frames' frames would take more than kMaxKeptBytes. */
	static std::unique_ptr<KeptAudio> make (const AudioSource& like, bool exactInFloat);

	void append (const double* interleaved, std::int64_t frames);
	std::int64_t frames () const { return kept; }
	/** A source that reads the frames kept, from the first, with 'like''s description. */
	std::unique_ptr<AudioSource> reader () const;

private:
	KeptAudio () = default;
	friend class KeptReader;
	int numChannels {0};
	double rate {0.0};
	int sfFormat {0};
	std::int64_t kept {0};
	bool asFloats {false};
	std::vector<float> floats;
	std::vector<double> doubles;
};

/** A sink that keeps nothing: the trial passes of a delivery search measure and write nothing. */
class DiscardingSink : public AudioSink
{
public:
	bool write (const double*, std::int64_t, std::string&) override { return true; }
	bool writeInts (const int*, std::int64_t, std::string&) override { return true; }
	bool close (std::string&) override { return true; }
};

/** The output's libsndfile format: container from 'container' ("wav", "flac", "aiff"),
    else from the output name's extension, else the input's; encoding from 'encoding'
    ("16", "24", "32", "float", "double"), else the input's. 0 with 'error' when the
    combination cannot be written. */
int chooseOutputFormat (int inputFormat, int channels, const std::string& outputPath,
                        const std::string& container, const std::string& encoding, std::string& error);

/** "WAV, 24-bit integer" and the like. */
std::string describeFormat (int format);

/** True for float and double encodings (whose round trip through the renderer is exact). */
bool isFloatEncoding (int format);

/** True where every sample of the encoding is a float's value (integers of up to 24 bits,
    32-bit floats). */
bool fitsInFloat (int format);

/** The word length of an integer encoding (8, 16, 24, 32); 0 for float and others. */
int integerBits (int format);

} // namespace kvrender
