/*
 * Implements an in-memory IBStream: a byte vector with a cursor, a limit on how far reads and
 * writes may reach, and counters of read and write calls. Writes grow the vector up to the limit,
 * and seeking may place the cursor beyond the data, where reads yield nothing.
 */
#include "kvhost/streams.h"

#include <algorithm>
#include <cstring>

namespace kvhost {

using namespace Steinberg;

tresult PLUGIN_API ByteStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
	++reads;
	int64 count = 0;
	if (buffer && numBytes > 0)
	{
		// A read stops at the cursor plus the request, the limit or the data's end, whichever
		// comes first.
		const int64 end = std::min<int64> ({cursor + numBytes, limit, static_cast<int64> (data.size ())});
		count = std::max<int64> (0, end - cursor);
		if (count > 0)
			std::memcpy (buffer, data.data () + cursor, static_cast<size_t> (count));
		cursor += count;
	}
	if (numBytesRead)
		*numBytesRead = static_cast<int32> (count);
	// Asking for bytes and getting none returns kResultFalse; a zero-byte request succeeds.
	return count == 0 && numBytes > 0 ? kResultFalse : kResultOk;
}

tresult PLUGIN_API ByteStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
{
	++writes;
	int64 count = 0;
	if (buffer && numBytes > 0)
	{
		const int64 end = std::min<int64> (cursor + numBytes, limit);
		count = std::max<int64> (0, end - cursor);
		if (count > 0)
		{
			// Writing past the current end grows the vector; a gap left by an earlier seek is
			// zero-filled by resize.
			if (static_cast<int64> (data.size ()) < cursor + count)
				data.resize (static_cast<size_t> (cursor + count));
			std::memcpy (data.data () + cursor, buffer, static_cast<size_t> (count));
		}
		cursor += count;
	}
	if (numBytesWritten)
		*numBytesWritten = static_cast<int32> (count);
	return count == 0 && numBytes > 0 ? kResultFalse : kResultOk;
}

tresult PLUGIN_API ByteStream::seek (int64 pos, int32 mode, int64* result)
{
	int64 base = 0;
	switch (mode)
	{
		case kIBSeekSet: base = 0; break;
		case kIBSeekCur: base = cursor; break;
		case kIBSeekEnd: base = static_cast<int64> (data.size ()); break;
		default: return kInvalidArgument;
	}
	const int64 next = base + pos;
	// Only negative positions are refused; a cursor past the end is allowed.
	if (next < 0)
		return kResultFalse;
	cursor = next;
	if (result)
		*result = cursor;
	return kResultOk;
}

tresult PLUGIN_API ByteStream::tell (int64* pos)
{
	if (!pos)
		return kInvalidArgument;
	*pos = cursor;
	return kResultOk;
}

tresult PLUGIN_API ByteStream::queryInterface (const TUID iid, void** obj)
{
	if (!obj)
		return kInvalidArgument;
	if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, IBStream::iid))
	{
		// Each successful query adds a reference for the caller to release.
		addRef ();
		*obj = static_cast<IBStream*> (this);
		return kResultOk;
	}
	*obj = nullptr;
	return kNoInterface;
}

} // namespace kvhost
