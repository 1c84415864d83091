#pragma once

#include "../common/dirtyregion.h"
#include "../iplatformframe.h"
#include "gdiplussupport.h"

#include <vector>

namespace VSTGUI {
namespace Win32 {

/** A child window of the host's window, drawn with GDI+ into a bitmap of its own that
    WM_PAINT copies to the screen. A timer on the window gives the steady redraw tick; input
    is answered with a redraw at once. Everything runs on the thread that created it. */
class Frame : public IPlatformFrame
{
public:
	static SharedPointer<IPlatformFrame> create (IPlatformFrameCallback* callback, const CRect& size,
	                                             HWND parent);
	~Frame () noexcept override;

	// IPlatformFrame
	void invalidRect (const CRect& rect) override;
	bool setSize (const CRect& size) override;
	bool setScaleFactor (double factor) override;
	double getScaleFactor () const override { return scaleFactor; }
	void flushRedraws () override;
	uint32_t getDoubleClickTime () const override;
	void holdKeyboard (bool hold) override;
	bool shrinkTopLevel (int32_t width, int32_t height) override;
	bool getParentSize (int32_t& width, int32_t& height) const override;
	bool scrollRect (const CRect& rect, const CPoint& distance) override;
	void close () override;
	bool popupMenu (COptionMenu* menu, const CPoint& where, double menuScale,
	                MenuCallback callback) override;

	HWND getWindow () const { return window; }

private:
	Frame (IPlatformFrameCallback* callback, const CRect& size);
	bool open (HWND parent);
	bool createBackBuffer ();
	void destroyBackBuffer ();
	void addDirtyPixels (CRect pixels);
	CPoint toFrame (LPARAM lParam) const;
	int32_t pixelWidth () const;
	int32_t pixelHeight () const;
	LRESULT handleMessage (UINT message, WPARAM wParam, LPARAM lParam);
	void mouseDown (int32_t button, WPARAM wParam, LPARAM lParam);
	void mouseUp (int32_t button, WPARAM wParam, LPARAM lParam);
	void paint ();
	void keyDown (UINT message, WPARAM wParam, LPARAM lParam);
	void keyUp (UINT message, WPARAM wParam, LPARAM lParam);
	void character (WPARAM wParam, LPARAM lParam);
	void forwardToParent (UINT message, WPARAM wParam, LPARAM lParam) const;
	static LRESULT CALLBACK windowProc (HWND window, UINT message, WPARAM wParam, LPARAM lParam);
	static LRESULT CALLBACK heldKeyboardHook (int code, WPARAM wParam, LPARAM lParam);

	GdiPlus::Session session; // first in, last out
	IPlatformFrameCallback* callback;
	CRect size;
	double scaleFactor {1.};

	HWND window {nullptr};
	bool classRegistered {false};
	bool timerRunning {false};
	bool trackingLeave {false};
	HDC memoryDC {nullptr};
	HBITMAP dib {nullptr};
	HGDIOBJ previousBitmap {nullptr};
	void* dibPixels {nullptr};
	DirtyRegion dirty; // device pixels
	bool inDraw {false};
	wchar_t highSurrogate {0};
};

} // namespace Win32
} // namespace VSTGUI
