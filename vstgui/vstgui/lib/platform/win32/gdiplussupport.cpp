/*
 * Starts and stops GDI+ process-wide with a shared count, so any number of Session objects can
 * overlap. The first successful Session starts GDI+ and the last one to end shuts it down. Also
 * converts UTF-8 to UTF-16 and library colours to GDI+ colours.
 */
#include "gdiplussupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace VSTGUI {
namespace GdiPlus {

namespace {
std::mutex sessionMutex;
int sessionCount = 0;
ULONG_PTR sessionToken = 0;
} // namespace

Session::Session ()
{
	std::lock_guard<std::mutex> lock (sessionMutex);
	if (sessionCount == 0)
	{
		Gdiplus::GdiplusStartupInput input;
		// When startup fails the count stays at zero and started stays false, so the next Session
		// tries again.
		if (Gdiplus::GdiplusStartup (&sessionToken, &input, nullptr) != Gdiplus::Ok)
			return;
	}
	++sessionCount;
	started = true;
}

Session::~Session ()
{
	// A session that never started must not lower the count.
	if (!started)
		return;
	std::lock_guard<std::mutex> lock (sessionMutex);
	if (--sessionCount == 0)
	{
		Gdiplus::GdiplusShutdown (sessionToken);
		sessionToken = 0;
	}
}

std::wstring widen (const char* utf8)
{
	if (!utf8 || !*utf8)
		return {};
	// The length excludes the terminator, so the result carries no trailing NUL. It is capped to
	// what an int holds.
	const int length = static_cast<int> (std::min<size_t> (std::strlen (utf8), 0x7fffffff));
	// With MB_ERR_INVALID_CHARS, invalid UTF-8 makes this return 0, so the result is empty.
	const int n = MultiByteToWideChar (CP_UTF8, MB_ERR_INVALID_CHARS, utf8, length, nullptr, 0);
	if (n <= 0)
		return {};
	std::wstring wide (static_cast<size_t> (n), L'\0');
	MultiByteToWideChar (CP_UTF8, MB_ERR_INVALID_CHARS, utf8, length, wide.data (), n);
	return wide;
}

std::wstring widen (const std::string& utf8) { return widen (utf8.c_str ()); }

Gdiplus::Color toColor (const CColor& c, float alpha)
{
	// The colour's own alpha as a fraction is multiplied by the extra alpha and clamped. Example:
	// full alpha times 0.5 gives 127.5, which rounds to 128.
	const float a = std::clamp (static_cast<float> (c.normAlpha ()) * alpha, 0.f, 1.f);
	return Gdiplus::Color (static_cast<BYTE> (std::lround (a * 255.f)), c.red, c.green, c.blue);
}

} // namespace GdiPlus
} // namespace VSTGUI
