// Flush-to-zero and denormals-are-zero for the duration of a scope, with the
// caller's mode restored afterwards. Followers that decay through long
// digital silence would otherwise run into subnormal numbers, which cost the
// x86 floating-point unit a hundred times the normal time.
#pragma once

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#define KV_HAS_MXCSR 1
#endif

namespace kv {

class ScopedDenormalsOff
{
public:
#if KV_HAS_MXCSR
	ScopedDenormalsOff () : saved (_mm_getcsr ()) { _mm_setcsr (saved | kFlushToZero | kDenormalsAreZero); }
	~ScopedDenormalsOff () { _mm_setcsr (saved); }

private:
	static constexpr unsigned kFlushToZero = 0x8000;
	static constexpr unsigned kDenormalsAreZero = 0x0040;
	unsigned saved;
#else
	ScopedDenormalsOff () = default;
#endif
	ScopedDenormalsOff (const ScopedDenormalsOff&) = delete;
	ScopedDenormalsOff& operator= (const ScopedDenormalsOff&) = delete;
};

} // namespace kv
