// The host's side of an editor window on Windows (run under Wine in this project's tests): a
// top-level parent window, the message loop, screenshots and clicks.
#pragma once

#include "image.h"
#include "vstgui/lib/crect.h"

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace KVTest {

/** A visible top-level window without decorations, the parent that a host gives the editor. */
class HostWindow
{
public:
	HostWindow (int x, int y, int width, int height);
	~HostWindow ();
	HostWindow (const HostWindow&) = delete;
	HostWindow& operator= (const HostWindow&) = delete;

	HWND get () const { return window; }
	/** The host grows or shrinks its window (the screenshot follows). */
	void resize (int newWidth, int newHeight);
	std::vector<HWND> children () const;
	/** The window's pixels, child windows included, as they are on the screen. */
	Image screenshot () const;
	/** A left click at p (client coordinates) in the child window under it. */
	bool click (VSTGUI::CPoint p) const;
	/** The key messages (WM_KEYDOWN, WM_CHAR) that reached this window: their wParam. */
	std::vector<std::pair<UINT, WPARAM>> keys;

private:
	HWND window {nullptr};
	int width;
	int height;
};

/** A window's pixels as they are on the screen. */
Image windowPixels (HWND window, int width, int height);

/** Dispatches this thread's messages for the given time. */
void pumpFor (std::chrono::milliseconds duration);
/** Dispatches messages until the condition holds (checked between rounds) or time runs out. */
bool pumpUntil (const std::function<bool ()>& condition,
                std::chrono::milliseconds timeout = std::chrono::seconds (10));

/** Starts GDI+ for the test's own PNG writing while alive. */
class GdiplusUser
{
public:
	GdiplusUser ();
	~GdiplusUser ();

private:
	ULONG_PTR token {0};
};

} // namespace KVTest
