// An in-memory IBStream whose transfers can be cut off at a byte position:
// reads and writes move bytes only up to that limit, so a host can hand a
// plug-in a stream that fails part-way (a full disk, a truncated file).
#pragma once

#include "pluginterfaces/base/ibstream.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <vector>

namespace kvhost {

class ByteStream : public Steinberg::IBStream
{
public:
	static constexpr Steinberg::int64 kNoLimit = std::numeric_limits<Steinberg::int64>::max ();

	/** An empty stream; transfers stop at byte 'limit'. */
	explicit ByteStream (Steinberg::int64 limit = kNoLimit) : limit (limit) {}
	/** A stream holding 'bytes', positioned at 0. */
	explicit ByteStream (std::vector<std::uint8_t> bytes, Steinberg::int64 limit = kNoLimit)
	: data (std::move (bytes)), limit (limit) {}
	virtual ~ByteStream () = default;

	const std::vector<std::uint8_t>& bytes () const { return data; }
	Steinberg::int64 position () const { return cursor; }
	void rewind () { cursor = 0; }
	/** Reads (and writes) count only while the cursor is below the limit. */
	void setLimit (Steinberg::int64 newLimit) { limit = newLimit; }
	/** How many read and write calls the stream served. */
	int readCalls () const { return reads; }
	int writeCalls () const { return writes; }

	/** Reads and writes move as many bytes as the limit and (for reads) the data allow and
	    report that count; a call that moves nothing while asked for something answers
	    kResultFalse. A short transfer answers kResultOk, as a file at its end does. */
	Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes,
	                                    Steinberg::int32* numBytesRead) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes,
	                                     Steinberg::int32* numBytesWritten) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode,
	                                    Steinberg::int64* result) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) SMTG_OVERRIDE;

	Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
	/** Host-owned: the count is kept for balance checks, the stream is never deleted by it. */
	Steinberg::uint32 PLUGIN_API addRef () SMTG_OVERRIDE { return ++refCount; }
	Steinberg::uint32 PLUGIN_API release () SMTG_OVERRIDE { return --refCount; }
	/** References taken by the plug-in and not given back. */
	Steinberg::int32 extraReferences () const { return static_cast<Steinberg::int32> (refCount.load ()) - 1; }

private:
	std::vector<std::uint8_t> data;
	Steinberg::int64 cursor {0};
	Steinberg::int64 limit;
	int reads {0};
	int writes {0};
	std::atomic<Steinberg::uint32> refCount {1};
};

} // namespace kvhost
