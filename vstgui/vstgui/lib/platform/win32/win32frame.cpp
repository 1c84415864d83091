#include "win32frame.h"

#include "gdiplusdrawcontext.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>

namespace VSTGUI {
namespace Win32 {

namespace {

constexpr UINT_PTR kRedrawTimerId = 1;

/** This module's instance: the window class belongs to it, not to the host's executable. */
HINSTANCE moduleInstance ()
{
	HMODULE module = nullptr;
	GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
	                        GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
	                    reinterpret_cast<LPCWSTR> (&moduleInstance), &module);
	return module;
}

/** The window class, registered while frames exist. Its name carries the module's address,
    so two copies of the plug-in loaded side by side do not share (or unregister) one class. */
class WindowClass
{
public:
	const wchar_t* acquire (WNDPROC proc)
	{
		std::lock_guard<std::mutex> lock (mutex);
		if (users == 0)
		{
			wchar_t buffer[64];
			std::swprintf (buffer, 64, L"KVTarvicFrame_%p", static_cast<void*> (moduleInstance ()));
			name = buffer;
			WNDCLASSEXW wc {};
			wc.cbSize = sizeof (wc);
			wc.lpfnWndProc = proc;
			wc.hInstance = moduleInstance ();
			wc.hCursor = LoadCursorW (nullptr, reinterpret_cast<LPCWSTR> (IDC_ARROW));
			wc.lpszClassName = name.c_str ();
			if (!RegisterClassExW (&wc))
				return nullptr;
		}
		++users;
		return name.c_str ();
	}
	void release ()
	{
		std::lock_guard<std::mutex> lock (mutex);
		if (users > 0 && --users == 0)
			UnregisterClassW (name.c_str (), moduleInstance ());
	}

private:
	std::mutex mutex;
	int users {0};
	std::wstring name;
};

WindowClass& windowClass ()
{
	static WindowClass wc;
	return wc;
}

int32_t modifiers (WPARAM wParam)
{
	int32_t s = 0;
	if (wParam & MK_SHIFT)
		s |= kShift;
	if (wParam & MK_CONTROL)
		s |= kControl;
	if (GetKeyState (VK_MENU) < 0)
		s |= kAlt;
	return s;
}

int32_t buttons (WPARAM wParam)
{
	int32_t s = 0;
	if (wParam & MK_LBUTTON)
		s |= kLButton;
	if (wParam & MK_MBUTTON)
		s |= kMButton;
	if (wParam & MK_RBUTTON)
		s |= kRButton;
	return s;
}

} // namespace

SharedPointer<IPlatformFrame> Frame::create (IPlatformFrameCallback* callback, const CRect& size,
                                             HWND parent)
{
	if (!callback || !parent || !IsWindow (parent))
		return {};
	SharedPointer<Frame> frame (new Frame (callback, size), false);
	if (!frame->session.ok () || !frame->open (parent))
		return {};
	return SharedPointer<IPlatformFrame> (frame.get ());
}

Frame::Frame (IPlatformFrameCallback* callback, const CRect& size) : callback (callback), size (size) {}

Frame::~Frame () noexcept { close (); }

int32_t Frame::pixelWidth () const
{
	return std::max (1, static_cast<int32_t> (std::lround (size.getWidth () * scaleFactor)));
}

int32_t Frame::pixelHeight () const
{
	return std::max (1, static_cast<int32_t> (std::lround (size.getHeight () * scaleFactor)));
}

bool Frame::open (HWND parent)
{
	const wchar_t* className = windowClass ().acquire (&Frame::windowProc);
	if (!className)
		return false;
	classRegistered = true;
	window = CreateWindowExW (0, className, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
	                          0, 0, pixelWidth (), pixelHeight (), parent, nullptr, moduleInstance (),
	                          this);
	if (!window || !createBackBuffer ())
	{
		close ();
		return false;
	}
	timerRunning = SetTimer (window, kRedrawTimerId, static_cast<UINT> (kRedrawIntervalMs), nullptr) != 0;
	if (!timerRunning)
	{
		close ();
		return false;
	}
	addDirtyPixels (CRect (0., 0., pixelWidth (), pixelHeight ()));
	return true;
}

bool Frame::createBackBuffer ()
{
	destroyBackBuffer ();
	BITMAPINFO info {};
	info.bmiHeader.biSize = sizeof (info.bmiHeader);
	info.bmiHeader.biWidth = pixelWidth ();
	info.bmiHeader.biHeight = -pixelHeight (); // top-down
	info.bmiHeader.biPlanes = 1;
	info.bmiHeader.biBitCount = 32;
	info.bmiHeader.biCompression = BI_RGB;
	memoryDC = CreateCompatibleDC (nullptr);
	if (!memoryDC)
		return false;
	dib = CreateDIBSection (memoryDC, &info, DIB_RGB_COLORS, &dibPixels, nullptr, 0);
	if (!dib)
		return false;
	previousBitmap = SelectObject (memoryDC, dib);
	return true;
}

void Frame::destroyBackBuffer ()
{
	if (memoryDC && previousBitmap)
		SelectObject (memoryDC, previousBitmap);
	if (dib)
		DeleteObject (dib);
	if (memoryDC)
		DeleteDC (memoryDC);
	memoryDC = nullptr;
	dib = nullptr;
	previousBitmap = nullptr;
	dibPixels = nullptr;
}

void Frame::close ()
{
	callback = nullptr;
	dirty.clear ();
	if (window)
	{
		// Messages that arrive while the window goes find no frame any more.
		SetWindowLongPtrW (window, GWLP_USERDATA, 0);
		if (timerRunning)
			KillTimer (window, kRedrawTimerId);
		if (GetCapture () == window)
			ReleaseCapture ();
		DestroyWindow (window);
	}
	timerRunning = false;
	window = nullptr;
	destroyBackBuffer ();
	if (classRegistered)
		windowClass ().release ();
	classRegistered = false;
}

CPoint Frame::toFrame (LPARAM lParam) const
{
	return {GET_X_LPARAM (lParam) / scaleFactor, GET_Y_LPARAM (lParam) / scaleFactor};
}

void Frame::addDirtyPixels (CRect pixels) { dirty.add (pixels, pixelWidth (), pixelHeight ()); }

void Frame::invalidRect (const CRect& rect)
{
	if (!window)
		return;
	CRect pixels (rect);
	pixels.scale (scaleFactor);
	addDirtyPixels (pixels);
}

bool Frame::setSize (const CRect& newSize)
{
	if (!window)
		return false;
	size = CRect (0., 0., newSize.getWidth (), newSize.getHeight ());
	SetWindowPos (window, nullptr, 0, 0, pixelWidth (), pixelHeight (),
	              SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
	if (!createBackBuffer ())
		return false;
	dirty.clear ();
	addDirtyPixels (CRect (0., 0., pixelWidth (), pixelHeight ()));
	return true;
}

bool Frame::setScaleFactor (double factor)
{
	if (!(factor > 0.))
		return false;
	if (factor == scaleFactor)
		return true;
	scaleFactor = factor;
	return window ? setSize (size) : true;
}

void Frame::flushRedraws ()
{
	if (!window || !callback || dirty.empty () || !memoryDC || inDraw)
		return;
	SharedPointer<Frame> guard (this);
	auto rects = dirty.take ();
	inDraw = true;
	{
		Gdiplus::Graphics graphics (memoryDC);
		auto context = makeOwned<GdiplusDrawContext> (&graphics, scaleFactor);
		for (auto& pixels : rects)
		{
			if (!callback)
				break;
			const auto state = graphics.Save ();
			graphics.SetClip (Gdiplus::RectF (static_cast<Gdiplus::REAL> (pixels.left),
			                                  static_cast<Gdiplus::REAL> (pixels.top),
			                                  static_cast<Gdiplus::REAL> (pixels.getWidth ()),
			                                  static_cast<Gdiplus::REAL> (pixels.getHeight ())));
			graphics.ScaleTransform (static_cast<Gdiplus::REAL> (scaleFactor),
			                         static_cast<Gdiplus::REAL> (scaleFactor));
			CRect r (pixels);
			r.scale (1. / scaleFactor);
			r.makeIntegral ();
			context->saveGlobalState ();
			callback->platformDrawRect (context, r);
			context->restoreGlobalState ();
			graphics.Restore (state);
		}
		graphics.Flush (Gdiplus::FlushIntentionSync);
	}
	inDraw = false;
	if (!window)
		return;
	GdiFlush ();
	// Straight to the window; WM_PAINT copies from the same picture when the system asks.
	if (HDC dc = GetDC (window))
	{
		for (auto& pixels : rects)
		{
			const int x = static_cast<int> (pixels.left);
			const int y = static_cast<int> (pixels.top);
			BitBlt (dc, x, y, static_cast<int> (pixels.getWidth ()), static_cast<int> (pixels.getHeight ()),
			        memoryDC, x, y, SRCCOPY);
		}
		ReleaseDC (window, dc);
	}
}

void Frame::paint ()
{
	// What was invalid is drawn first, so that the copy below is up to date.
	flushRedraws ();
	PAINTSTRUCT ps;
	HDC dc = BeginPaint (window, &ps);
	if (dc && memoryDC)
	{
		BitBlt (dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
		        ps.rcPaint.bottom - ps.rcPaint.top, memoryDC, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
	}
	EndPaint (window, &ps);
}

void Frame::mouseDown (int32_t button, WPARAM wParam, LPARAM lParam)
{
	// The drag goes on outside the window until the last button is up.
	if (GetCapture () != window)
		SetCapture (window);
	callback->platformOnMouseDown (toFrame (lParam), button | modifiers (wParam));
}

void Frame::mouseUp (int32_t button, WPARAM wParam, LPARAM lParam)
{
	const CPoint where = toFrame (lParam);
	if (!(wParam & (MK_LBUTTON | MK_MBUTTON | MK_RBUTTON)) && GetCapture () == window)
		ReleaseCapture ();
	if (callback)
		callback->platformOnMouseUp (where, button | modifiers (wParam));
}

LRESULT Frame::handleMessage (UINT message, WPARAM wParam, LPARAM lParam)
{
	SharedPointer<Frame> guard (this);
	bool input = true;
	switch (message)
	{
		case WM_LBUTTONDOWN: mouseDown (kLButton, wParam, lParam); break;
		case WM_MBUTTONDOWN: mouseDown (kMButton, wParam, lParam); break;
		case WM_RBUTTONDOWN: mouseDown (kRButton, wParam, lParam); break;
		case WM_LBUTTONUP: mouseUp (kLButton, wParam, lParam); break;
		case WM_MBUTTONUP: mouseUp (kMButton, wParam, lParam); break;
		case WM_RBUTTONUP: mouseUp (kRButton, wParam, lParam); break;
		case WM_MOUSEMOVE:
		{
			if (!trackingLeave)
			{
				TRACKMOUSEEVENT track {sizeof (track), TME_LEAVE, window, 0};
				trackingLeave = TrackMouseEvent (&track) != FALSE;
			}
			callback->platformOnMouseMoved (toFrame (lParam), buttons (wParam) | modifiers (wParam));
			break;
		}
		case WM_MOUSELEAVE:
		{
			trackingLeave = false;
			POINT p {};
			GetCursorPos (&p);
			ScreenToClient (window, &p);
			int32_t state = 0;
			if (GetKeyState (VK_LBUTTON) < 0)
				state |= kLButton;
			if (GetKeyState (VK_SHIFT) < 0)
				state |= kShift;
			if (GetKeyState (VK_CONTROL) < 0)
				state |= kControl;
			callback->platformOnMouseExited (CPoint (p.x / scaleFactor, p.y / scaleFactor), state);
			break;
		}
		case WM_MOUSEWHEEL:
		case WM_MOUSEHWHEEL:
		{
			// Wheel positions come in screen coordinates; up and left are positive.
			POINT p {GET_X_LPARAM (lParam), GET_Y_LPARAM (lParam)};
			ScreenToClient (window, &p);
			const float steps = static_cast<float> (GET_WHEEL_DELTA_WPARAM (wParam)) / WHEEL_DELTA;
			const bool vertical = message == WM_MOUSEWHEEL;
			callback->platformOnMouseWheel (CPoint (p.x / scaleFactor, p.y / scaleFactor),
			                                vertical ? kMouseWheelAxisY : kMouseWheelAxisX,
			                                vertical ? steps : -steps,
			                                modifiers (GET_KEYSTATE_WPARAM (wParam)));
			break;
		}
		case WM_TIMER:
			if (wParam != kRedrawTimerId)
				return DefWindowProcW (window, message, wParam, lParam);
			callback->platformOnIdle ();
			break;
		case WM_PAINT:
			paint ();
			return 0;
		case WM_PRINTCLIENT:
			flushRedraws ();
			if (memoryDC)
				BitBlt (reinterpret_cast<HDC> (wParam), 0, 0, pixelWidth (), pixelHeight (), memoryDC, 0, 0,
				        SRCCOPY);
			return 0;
		case WM_ERASEBKGND:
			return 1; // every pixel is painted from the back buffer
		case WM_MOUSEACTIVATE:
			return MA_NOACTIVATE; // a click in the editor leaves the host's window active
		default:
			input = false;
			return DefWindowProcW (window, message, wParam, lParam);
	}
	// Input is answered at once; the steady timer only catches up on the rest.
	if (input)
		flushRedraws ();
	return 0;
}

LRESULT CALLBACK Frame::windowProc (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
	if (message == WM_NCCREATE)
	{
		auto* create = reinterpret_cast<CREATESTRUCTW*> (lParam);
		auto* frame = static_cast<Frame*> (create->lpCreateParams);
		frame->window = window;
		SetWindowLongPtrW (window, GWLP_USERDATA, reinterpret_cast<LONG_PTR> (frame));
	}
	auto* frame = reinterpret_cast<Frame*> (GetWindowLongPtrW (window, GWLP_USERDATA));
	if (!frame || !frame->callback)
		return DefWindowProcW (window, message, wParam, lParam);
	return frame->handleMessage (message, wParam, lParam);
}

} // namespace Win32
} // namespace VSTGUI
