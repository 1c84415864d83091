#include "win32frame.h"

#include "gdiplusdrawcontext.h"
#include "../common/pixelscroll.h"
#include "../../controls/coptionmenu.h"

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
/** Posted to the window that holds the keyboard when a button goes down in another window. */
constexpr UINT kPressOutsideMessage = WM_APP + 1;

/** The frame of this thread that holds the keyboard, and the hook that brings the keys to it. */
thread_local Frame* keyboardHolder = nullptr;
thread_local HHOOK keyboardHook = nullptr;

bool isButtonDown (UINT message)
{
	switch (message)
	{
		case WM_LBUTTONDOWN:
		case WM_RBUTTONDOWN:
		case WM_MBUTTONDOWN:
		case WM_NCLBUTTONDOWN:
		case WM_NCRBUTTONDOWN:
		case WM_NCMBUTTONDOWN: return true;
		default: return false;
	}
}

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

/** The modifier keys held now (Ctrl is the command key away from the Mac). */
uint8_t keyModifiers ()
{
	uint8_t m = 0;
	if (GetKeyState (VK_SHIFT) < 0)
		m |= MODIFIER_SHIFT;
	if (GetKeyState (VK_CONTROL) < 0)
		m |= MODIFIER_COMMAND;
	if (GetKeyState (VK_MENU) < 0)
		m |= MODIFIER_ALTERNATE;
	if (GetKeyState (VK_LWIN) < 0 || GetKeyState (VK_RWIN) < 0)
		m |= MODIFIER_CONTROL;
	return m;
}

/** The virtual key of a key message; none for keys that type characters. */
VirtualKey virtualKeyOf (WPARAM vk, LPARAM lParam)
{
	switch (vk)
	{
		case VK_BACK: return VKEY_BACK;
		case VK_TAB: return VKEY_TAB;
		case VK_CLEAR: return VKEY_CLEAR;
		case VK_RETURN: return (lParam & (1 << 24)) ? VKEY_ENTER : VKEY_RETURN; // the keypad's is extended
		case VK_PAUSE: return VKEY_PAUSE;
		case VK_ESCAPE: return VKEY_ESCAPE;
		case VK_SPACE: return VKEY_SPACE;
		case VK_END: return VKEY_END;
		case VK_HOME: return VKEY_HOME;
		case VK_LEFT: return VKEY_LEFT;
		case VK_UP: return VKEY_UP;
		case VK_RIGHT: return VKEY_RIGHT;
		case VK_DOWN: return VKEY_DOWN;
		case VK_PRIOR: return VKEY_PAGEUP;
		case VK_NEXT: return VKEY_PAGEDOWN;
		case VK_SELECT: return VKEY_SELECT;
		case VK_PRINT: return VKEY_PRINT;
		case VK_SNAPSHOT: return VKEY_SNAPSHOT;
		case VK_INSERT: return VKEY_INSERT;
		case VK_DELETE: return VKEY_DELETE;
		default: return VKEY_NONE;
	}
}

std::wstring toWide (const std::string& utf8)
{
	const int n = MultiByteToWideChar (CP_UTF8, 0, utf8.data (), static_cast<int> (utf8.size ()), nullptr, 0);
	std::wstring w (static_cast<size_t> (std::max (n, 0)), L'\0');
	if (n > 0)
		MultiByteToWideChar (CP_UTF8, 0, utf8.data (), static_cast<int> (utf8.size ()), w.data (), n);
	return w;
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
	holdKeyboard (false);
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

uint32_t Frame::getDoubleClickTime () const
{
	// The user's setting in the system's mouse options.
	return static_cast<uint32_t> (GetDoubleClickTime ());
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

bool Frame::scrollRect (const CRect& rect, const CPoint& distance)
{
	if (!window || !callback || !dibPixels || inDraw)
		return false;
	auto scroll = PixelScroll::make (rect, distance, scaleFactor, pixelWidth (), pixelHeight ());
	if (!scroll)
		return true;
	// The window shows the picture everywhere before its pixels move together.
	SharedPointer<Frame> guard (this);
	flushRedraws ();
	if (!window || !dibPixels)
		return false;
	GdiFlush ();
	scroll->apply (static_cast<uint8_t*> (dibPixels), static_cast<size_t> (pixelWidth ()) * 4);
	const CRect& a = scroll->area ();
	RECT area {static_cast<LONG> (a.left), static_cast<LONG> (a.top), static_cast<LONG> (a.right),
	           static_cast<LONG> (a.bottom)};
	// The system moves what the screen shows; what it cannot (covered parts) it leaves to
	// WM_PAINT, which copies from the picture.
	ScrollWindowEx (window, scroll->dx (), scroll->dy (), &area, &area, nullptr, nullptr, SW_INVALIDATE);
	for (auto& r : scroll->uncovered ())
		addDirtyPixels (r);
	return true;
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
	// A click gives the editor the keyboard; the drag goes on outside the window until the last
	// button is up.
	if (GetFocus () != window)
		SetFocus (window);
	if (GetCapture () != window)
		SetCapture (window);
	// The press's own time, however long the host's loop took to dispatch it.
	callback->platformOnMouseDown (toFrame (lParam), button | modifiers (wParam),
	                               static_cast<uint32_t> (GetMessageTime ()));
}

void Frame::mouseUp (int32_t button, WPARAM wParam, LPARAM lParam)
{
	const CPoint where = toFrame (lParam);
	if (!(wParam & (MK_LBUTTON | MK_MBUTTON | MK_RBUTTON)) && GetCapture () == window)
		ReleaseCapture ();
	if (callback)
		callback->platformOnMouseUp (where, button | modifiers (wParam));
}

void Frame::forwardToParent (UINT message, WPARAM wParam, LPARAM lParam) const
{
	// Keys the editor does not take belong to the host (the space bar still starts its transport).
	if (HWND parent = GetParent (window))
		SendMessageW (parent, message, wParam, lParam);
}

void Frame::keyDown (UINT message, WPARAM wParam, LPARAM lParam)
{
	VstKeyCode key;
	key.virt = virtualKeyOf (wParam, lParam);
	key.modifier = keyModifiers ();
	if (key.virt == VKEY_SPACE)
		key.character = U' ';
	// The character that the host's TranslateMessage made of this key (with the user's
	// layout) is already queued: it belongs to this key press.
	MSG typed {};
	const bool hasChar = PeekMessageW (&typed, window, WM_CHAR, WM_CHAR, PM_REMOVE) != FALSE;
	if (hasChar && key.virt == VKEY_NONE && typed.wParam >= 0x20 && typed.wParam != 0x7f &&
	    !(typed.wParam >= 0xd800 && typed.wParam < 0xe000))
		key.character = static_cast<char32_t> (typed.wParam);
	const bool known = key.virt != VKEY_NONE || key.character != 0;
	if (known && callback->platformOnKeyDown (key))
		return;
	if (!window)
		return;
	forwardToParent (message, wParam, lParam);
	if (hasChar)
		forwardToParent (WM_CHAR, typed.wParam, typed.lParam);
}

void Frame::keyUp (UINT message, WPARAM wParam, LPARAM lParam)
{
	VstKeyCode key;
	key.virt = virtualKeyOf (wParam, lParam);
	key.modifier = keyModifiers ();
	if (key.virt == VKEY_SPACE)
		key.character = U' ';
	else if (key.virt == VKEY_NONE)
		key.character = static_cast<char32_t> (MapVirtualKeyW (static_cast<UINT> (wParam), MAPVK_VK_TO_CHAR) & 0x7fff);
	if ((key.virt != VKEY_NONE || key.character != 0) && callback->platformOnKeyUp (key))
		return;
	if (window)
		forwardToParent (message, wParam, lParam);
}

void Frame::character (WPARAM wParam, LPARAM lParam)
{
	// Characters on their own (an input method, or sent by another program); those of key
	// presses were taken with them.
	char32_t c = static_cast<char32_t> (wParam);
	if (c >= 0xd800 && c < 0xdc00)
	{
		highSurrogate = static_cast<wchar_t> (wParam);
		return;
	}
	if (c >= 0xdc00 && c < 0xe000)
	{
		if (!highSurrogate)
			return;
		c = 0x10000 + ((static_cast<char32_t> (highSurrogate) - 0xd800) << 10) + (c - 0xdc00);
	}
	highSurrogate = 0;
	VstKeyCode key;
	key.modifier = keyModifiers ();
	key.character = c;
	if (c == U' ')
		key.virt = VKEY_SPACE;
	if (c >= 0x20 && c != 0x7f && callback->platformOnKeyDown (key))
		return;
	if (window)
		forwardToParent (WM_CHAR, wParam, lParam);
}

void Frame::holdKeyboard (bool hold)
{
	if (hold == (keyboardHolder == this) || !window)
		return;
	if (!hold)
	{
		keyboardHolder = nullptr;
		if (keyboardHook)
			UnhookWindowsHookEx (keyboardHook);
		keyboardHook = nullptr;
		return;
	}
	// A host may keep the focus on a window of its own and pass on only some keys: the hook
	// sends every key message of this thread to this window instead, before the host's loop
	// translates and dispatches it.
	if (!keyboardHook)
		keyboardHook = SetWindowsHookExW (WH_GETMESSAGE, &Frame::heldKeyboardHook, nullptr, GetCurrentThreadId ());
	keyboardHolder = this;
	if (GetFocus () != window)
		SetFocus (window);
}

LRESULT CALLBACK Frame::heldKeyboardHook (int code, WPARAM wParam, LPARAM lParam)
{
	if (code == HC_ACTION && wParam == PM_REMOVE && keyboardHolder && keyboardHolder->window)
	{
		auto* msg = reinterpret_cast<MSG*> (lParam);
		const HWND holder = keyboardHolder->window;
		if (msg->hwnd != holder && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST)
			msg->hwnd = holder;
		else if (msg->hwnd != holder && isButtonDown (msg->message))
			PostMessageW (holder, kPressOutsideMessage, 0, 0); // handled outside the hook
	}
	return CallNextHookEx (nullptr, code, wParam, lParam);
}

bool Frame::shrinkTopLevel (int32_t width, int32_t height)
{
	const HWND parent = window ? GetParent (window) : nullptr;
	const HWND top = window ? GetAncestor (window, GA_ROOT) : nullptr;
	RECT topRect {};
	RECT parentRect {};
	if (!parent || !top || !GetWindowRect (top, &topRect) || !GetClientRect (parent, &parentRect))
		return false;
	const int topWidth = topRect.right - topRect.left;
	const int topHeight = topRect.bottom - topRect.top;
	// A parent larger than its top-level window: the host is still laying out a change.
	if (parentRect.right > topWidth || parentRect.bottom > topHeight)
		return false;
	const int shrinkWidth = std::max (0, static_cast<int> (parentRect.right) - std::max<int32_t> (1, width));
	const int shrinkHeight = std::max (0, static_cast<int> (parentRect.bottom) - std::max<int32_t> (1, height));
	if (shrinkWidth == 0 && shrinkHeight == 0)
		return false;
	// As a user dragging the corner: the host gets WM_SIZE and lays out its window anew.
	return SetWindowPos (top, nullptr, 0, 0, topWidth - shrinkWidth, topHeight - shrinkHeight,
	                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) != FALSE;
}

bool Frame::getParentSize (int32_t& width, int32_t& height) const
{
	const HWND parent = window ? GetParent (window) : nullptr;
	RECT r {};
	if (!parent || !GetClientRect (parent, &r))
		return false;
	width = r.right - r.left;
	height = r.bottom - r.top;
	return true;
}

bool Frame::popupMenu (COptionMenu* menu, const CPoint& where, double, MenuCallback menuCallback)
{
	if (!window || !menu || menu->getNbEntries () == 0)
		return false;
	HMENU popup = CreatePopupMenu ();
	if (!popup)
		return false;
	const auto& items = menu->getItems ();
	for (size_t i = 0; i < items.size (); ++i)
	{
		const CMenuItem& item = items[i];
		if (item.isSeparator ())
		{
			AppendMenuW (popup, MF_SEPARATOR, 0, nullptr);
			continue;
		}
		UINT flags = MF_STRING;
		if (!item.isEnabled ())
			flags |= MF_GRAYED;
		if (item.isChecked ())
			flags |= MF_CHECKED;
		AppendMenuW (popup, flags, i + 1, toWide (item.getTitle ()).c_str ());
	}
	POINT p {static_cast<LONG> (std::lround (where.x * scaleFactor)),
	         static_cast<LONG> (std::lround (where.y * scaleFactor))};
	ClientToScreen (window, &p);
	SharedPointer<Frame> guard (this);
	SharedPointer<COptionMenu> keep (menu);
	// The system's menu takes the mouse itself until it closes.
	if (GetCapture () == window)
		ReleaseCapture ();
	const int chosen = static_cast<int> (TrackPopupMenu (
	    popup, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN, p.x, p.y, 0, window,
	    nullptr));
	DestroyMenu (popup);
	// Nothing is told to a frame that was closed while the menu was open.
	if (callback && menuCallback)
		menuCallback (chosen > 0 ? chosen - 1 : -1);
	return true;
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
		case WM_KEYDOWN: keyDown (message, wParam, lParam); break;
		case WM_KEYUP: keyUp (message, wParam, lParam); break;
		case WM_CHAR: character (wParam, lParam); break;
		case kPressOutsideMessage:
			if (keyboardHolder == this)
				callback->platformOnPressOutside ();
			break;
		case WM_GETDLGCODE:
			return DLGC_WANTALLKEYS | DLGC_WANTCHARS; // arrows and Tab too, inside dialogs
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
