// GDI+ for the Windows back end: started on first use and shut down when the last frame or
// bitmap that needed it goes (never from DllMain, where GDI+ must not start).
#pragma once

#include "../../ccolor.h"

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <string>

namespace VSTGUI {
namespace GdiPlus {

/** Keeps GDI+ running while it lives. */
class Session
{
public:
	Session ();
	~Session ();
	Session (const Session&) = delete;
	Session& operator= (const Session&) = delete;
	bool ok () const { return started; }

private:
	bool started {false};
};

/** UTF-8 to UTF-16; empty for empty or invalid input. */
std::wstring widen (const std::string& utf8);
std::wstring widen (const char* utf8);

Gdiplus::Color toColor (const CColor& c, float alpha = 1.f);

} // namespace GdiPlus
} // namespace VSTGUI
