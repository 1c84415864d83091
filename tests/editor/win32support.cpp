/*
 * Supplies the host's side of an editor on Windows: a borderless top-level parent window that
 * records the key messages reaching it, screenshots of a window's on-screen pixels, synthetic left
 * clicks sent to the child under a point, message pumping for a time or until a condition holds,
 * and PNG writing through GDI+. HostWindow stores its own address in the window's user data, and
 * hostProc reads it back to fill keys. GDI+ must be started, for example by a live GdiplusUser,
 * before Image::savePng runs, since both the bitmap and the encoder lookup use it.
 */
#include "win32support.h"

#include <objidl.h>
#include <gdiplus.h>

#include <filesystem>
#include <thread>

namespace KVTest {

namespace {

constexpr const wchar_t* kHostClass = L"KVTarvicTestHost";

// Key messages are only recorded, not passed to DefWindowProcW. A key that arrives before the
// constructor has stored the user data finds no host and is dropped.
LRESULT CALLBACK hostProc (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
	if (message == WM_KEYDOWN || message == WM_CHAR)
	{
		if (auto* host = reinterpret_cast<HostWindow*> (GetWindowLongPtrW (window, GWLP_USERDATA)))
			host->keys.emplace_back (message, wParam);
		return 0;
	}
	if (message == WM_ERASEBKGND)
	{
		// A colour no editor draws, so that an undrawn child shows up in the pictures.
		RECT r;
		GetClientRect (window, &r);
		HBRUSH brush = CreateSolidBrush (RGB (255, 0, 255));
		// During WM_ERASEBKGND, wParam is the device context to paint. Returning 1 tells the
		// system the background is erased.
		FillRect (reinterpret_cast<HDC> (wParam), &r, brush);
		DeleteObject (brush);
		return 1;
	}
	return DefWindowProcW (window, message, wParam, lParam);
}

void registerHostClass ()
{
	// A function-local static runs the lambda once per process, so every HostWindow shares one
	// registration. A failed registration is not tried again, and CreateWindowExW then fails and
	// leaves window null.
	static const bool registered = [] {
		WNDCLASSEXW wc {};
		wc.cbSize = sizeof (wc);
		wc.lpfnWndProc = hostProc;
		wc.hInstance = GetModuleHandleW (nullptr);
		wc.hCursor = LoadCursorW (nullptr, reinterpret_cast<LPCWSTR> (IDC_ARROW));
		wc.lpszClassName = kHostClass;
		return RegisterClassExW (&wc) != 0;
	}();
	(void)registered;
}

bool pngEncoder (CLSID& clsid)
{
	UINT count = 0;
	UINT bytes = 0;
	// The first call gives the number of encoders and the byte size of the whole block. The block
	// holds the ImageCodecInfo array followed by the strings it points to, so it is allocated by
	// bytes and not by count.
	if (Gdiplus::GetImageEncodersSize (&count, &bytes) != Gdiplus::Ok || bytes == 0)
		return false;
	std::vector<BYTE> buffer (bytes);
	auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*> (buffer.data ());
	if (Gdiplus::GetImageEncoders (count, bytes, encoders) != Gdiplus::Ok)
		return false;
	for (UINT i = 0; i < count; ++i)
	{
		if (std::wstring (encoders[i].MimeType) == L"image/png")
		{
			clsid = encoders[i].Clsid;
			return true;
		}
	}
	return false;
}

} // namespace

//------------------------------------------------------------------------
bool Image::savePng (const std::string& path) const
{
	// windowPixels clears each pixel's top byte, so alpha is forced to opaque here. Without it, a
	// 32bpp ARGB PNG would come out fully transparent. The stride of width * 4 matches one
	// uint32_t per pixel with no row padding.
	if (empty ())
		return false;
	std::vector<uint32_t> argb (pixels.size ());
	for (size_t i = 0; i < pixels.size (); ++i)
		argb[i] = 0xff000000u | pixels[i];
	Gdiplus::Bitmap bitmap (width, height, width * 4, PixelFormat32bppARGB,
	                        reinterpret_cast<BYTE*> (argb.data ()));
	CLSID png;
	if (bitmap.GetLastStatus () != Gdiplus::Ok || !pngEncoder (png))
		return false;
	std::error_code ec;
	// Missing parent folders are created first, and a failure there is ignored. Save then reports
	// it.
	std::filesystem::create_directories (std::filesystem::u8path (path).parent_path (), ec);
	return bitmap.Save (std::filesystem::u8path (path).wstring ().c_str (), &png, nullptr) == Gdiplus::Ok;
}

//------------------------------------------------------------------------
HostWindow::HostWindow (int x, int y, int width, int height) : width (width), height (height)
{
	registerHostClass ();
	// WS_EX_TOOLWINDOW keeps the window off the taskbar. ShowWindow with SW_SHOWNOACTIVATE keeps
	// the focus where it was, and UpdateWindow has the first paint done before the constructor
	// returns.
	window = CreateWindowExW (WS_EX_TOOLWINDOW, kHostClass, L"kv test host", WS_POPUP | WS_VISIBLE, x, y,
	                          width, height, nullptr, nullptr, GetModuleHandleW (nullptr), nullptr);
	if (window)
	{
		SetWindowLongPtrW (window, GWLP_USERDATA, reinterpret_cast<LONG_PTR> (this));
		ShowWindow (window, SW_SHOWNOACTIVATE);
		UpdateWindow (window);
	}
}

HostWindow::~HostWindow ()
{
	if (window)
		DestroyWindow (window);
	// pumpFor with zero still drains the queue once, because its loop body runs before the time
	// check. This dispatches the messages that DestroyWindow leaves behind.
	pumpFor (std::chrono::milliseconds (0));
}

void HostWindow::resize (int newWidth, int newHeight)
{
	// The stored size is what screenshot captures, so it is updated together with the window.
	width = newWidth;
	height = newHeight;
	SetWindowPos (window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::vector<HWND> HostWindow::children () const
{
	std::vector<HWND> list;
	// Only direct children are listed, in z-order from GW_CHILD onward. An empty list means
	// nothing is embedded.
	for (HWND c = GetWindow (window, GW_CHILD); c; c = GetWindow (c, GW_HWNDNEXT))
		list.push_back (c);
	return list;
}

Image HostWindow::screenshot () const { return window ? windowPixels (window, width, height) : Image {}; }

Image windowPixels (HWND window, int width, int height)
{
	Image image;
	HDC source = GetDC (window); // not clipped to the parent: the children's pixels come along
	HDC memory = CreateCompatibleDC (source);
	BITMAPINFO info {};
	info.bmiHeader.biSize = sizeof (info.bmiHeader);
	info.bmiHeader.biWidth = width;
	// A negative height makes the bitmap top-down, so pixel (x, y) sits at index y * width + x in
	// the copied vector.
	info.bmiHeader.biHeight = -height;
	info.bmiHeader.biPlanes = 1;
	info.bmiHeader.biBitCount = 32;
	info.bmiHeader.biCompression = BI_RGB;
	void* bits = nullptr;
	HBITMAP dib = CreateDIBSection (memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
	if (dib && bits)
	{
		HGDIOBJ old = SelectObject (memory, dib);
		BitBlt (memory, 0, 0, width, height, source, 0, 0, SRCCOPY);
		// GdiFlush completes the queued BitBlt before the section's memory is read through bits.
		GdiFlush ();
		image.width = width;
		image.height = height;
		const auto* p = static_cast<const uint32_t*> (bits);
		image.pixels.assign (p, p + static_cast<size_t> (width) * height);
		for (auto& px : image.pixels)
			px &= 0xffffffu;
		SelectObject (memory, old);
	}
	if (dib)
		DeleteObject (dib);
	DeleteDC (memory);
	ReleaseDC (window, source);
	return image;
}

bool HostWindow::click (VSTGUI::CPoint p) const
{
	POINT pt {static_cast<LONG> (p.x), static_cast<LONG> (p.y)};
	// ChildWindowFromPoint takes the parent's client coordinates. It returns the parent itself
	// when no child is there and null when the point lies outside, and both cases count as no
	// click.
	HWND target = ChildWindowFromPoint (window, pt);
	if (!target || target == window)
		return false;
	// The point is converted into the target child's client coordinates, which mouse messages
	// carry in lParam.
	MapWindowPoints (window, target, &pt, 1);
	const LPARAM where = MAKELPARAM (pt.x, pt.y);
	// Sent, as the system would deliver them, one after the other.
	SendMessageW (target, WM_MOUSEMOVE, 0, where);
	SendMessageW (target, WM_LBUTTONDOWN, MK_LBUTTON, where);
	SendMessageW (target, WM_LBUTTONUP, 0, where);
	return true;
}

//------------------------------------------------------------------------
void pumpFor (std::chrono::milliseconds duration)
{
	// A do-while, so any duration, zero included, dispatches what is queued at least once. Between
	// rounds the thread sleeps for at most 5 ms, or less if input arrives.
	const auto end = std::chrono::steady_clock::now () + duration;
	do
	{
		MSG msg;
		while (PeekMessageW (&msg, nullptr, 0, 0, PM_REMOVE))
		{
			TranslateMessage (&msg);
			DispatchMessageW (&msg);
		}
		if (std::chrono::steady_clock::now () >= end)
			break;
		MsgWaitForMultipleObjects (0, nullptr, FALSE, 5, QS_ALLINPUT);
	} while (std::chrono::steady_clock::now () < end);
}

bool pumpUntil (const std::function<bool ()>& condition, std::chrono::milliseconds timeout)
{
	const auto end = std::chrono::steady_clock::now () + timeout;
	// The condition is checked before any pumping, so an already true condition returns true at
	// once. Otherwise the queue is pumped in rounds of 20 ms, and the call can overrun the timeout
	// by up to one round.
	while (!condition ())
	{
		if (std::chrono::steady_clock::now () >= end)
			return false;
		pumpFor (std::chrono::milliseconds (20));
	}
	return true;
}

//------------------------------------------------------------------------
GdiplusUser::GdiplusUser ()
{
	Gdiplus::GdiplusStartupInput input;
	Gdiplus::GdiplusStartup (&token, &input, nullptr);
}

GdiplusUser::~GdiplusUser ()
{
	// The token keeps its initial 0 unless GdiplusStartup set it, and shutdown is called only for
	// a non-zero token.
	if (token)
		Gdiplus::GdiplusShutdown (token);
}

} // namespace KVTest
