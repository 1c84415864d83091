/*
 * Host-side helpers for the LV2 UI tests: finding the UI module's descriptor, recording what the
 * UI writes and touches, and driving the X server and the host's loop. Lv2UiTest::open has to run
 * first, since it sets the display, the descriptor and the layout that everything else uses. All
 * waiting goes through runFor and runUntil, which call the subclass's pump again and again.
 * settled, click, drag and chooseFromMenu are built on them. openReference draws the VST 3 editor
 * on the same display for comparison, and closeReference takes it down.
 */
#include "lv2uifixture.h"

#include "lv2host.h"
#include "plugfixture.h"

#include "version.h"

#include "vstgui/lib/platform/common/menulayout.h"
#include "vstgui/lib/platform/platformfactory.h"

#include <dlfcn.h>

#include <algorithm>
#include <map>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace std::chrono_literals;

namespace kvtest {

const LV2UI_Descriptor* lv2UiDescriptor (const std::string& binary, std::string& error)
{
	// Libraries stay open for the whole process, one per binary name; a failed dlopen leaves a
	// null entry, so the next call tries again.
	static std::map<std::string, void*> libraries;
	void*& library = libraries[binary];
	if (!library)
		library = ::dlopen ((lv2BundlePath () + "/" + binary).c_str (), RTLD_NOW | RTLD_LOCAL);
	if (!library)
	{
		error = ::dlerror ();
		return nullptr;
	}
	auto entry = reinterpret_cast<LV2UI_DescriptorFunction> (::dlsym (library, "lv2ui_descriptor"));
	if (!entry)
	{
		error = "no lv2ui_descriptor";
		return nullptr;
	}
	// Index 0 only: the first descriptor the module exports.
	return entry (0);
}

//------------------------------------------------------------------------
void PortRecorder::write (LV2UI_Controller c, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
{
	auto* self = static_cast<PortRecorder*> (c);
	// A write of any other size or protocol, or with no buffer, is counted in badWrites and not
	// recorded.
	if (size != sizeof (float) || protocol != 0 || !buffer)
		++self->badWrites;
	else
		self->writes.push_back ({port, *static_cast<const float*> (buffer)});
}

void PortRecorder::touch (LV2UI_Feature_Handle h, uint32_t port, bool grabbed)
{
	static_cast<PortRecorder*> (h)->touches.emplace_back (port, grabbed);
}

// badWrites is not reset here.
void PortRecorder::clear ()
{
	writes.clear ();
	touches.clear ();
}

std::vector<float> PortRecorder::writesTo (uint32_t port) const
{
	std::vector<float> v;
	for (auto& w : writes)
		if (w.port == port)
			v.push_back (w.value);
	return v;
}

//------------------------------------------------------------------------
void Lv2UiTest::open (const std::string& binary)
{
	ASSERT_TRUE (XvfbEnvironment::ok) << XvfbEnvironment::error;
	display = std::make_unique<KVTest::X11Display> ();
	ASSERT_TRUE (display->ok ());
	std::string error;
	descriptor = lv2UiDescriptor (binary, error);
	ASSERT_NE (descriptor, nullptr) << error;
	ASSERT_TRUE (EditorLayout::read (lv2BundlePath () + "/plug.uidesc", layout, error)) << error;
}

void Lv2UiTest::runFor (std::chrono::milliseconds duration)
{
	const auto until = std::chrono::steady_clock::now () + duration;
	while (std::chrono::steady_clock::now () < until)
		pump ();
}

bool Lv2UiTest::runUntil (const std::function<bool ()>& condition, std::chrono::milliseconds timeout)
{
	// The condition is checked before each pump, so one already true returns at once without
	// pumping; the timeout is only checked between pumps, so the last pump can run past it.
	const auto until = std::chrono::steady_clock::now () + timeout;
	while (!condition ())
	{
		if (std::chrono::steady_clock::now () >= until)
			return false;
		pump ();
	}
	return true;
}

Lv2UiTest::Image Lv2UiTest::settled (const std::function<Image ()>& take)
{
	Image last = take ();
	// Shots 80 ms apart are compared until two match in size and every pixel; after 100 rounds the
	// last one is returned anyway, with no failure.
	for (int i = 0; i < 100; ++i)
	{
		runFor (80ms);
		Image now = take ();
		if (now.width == last.width && now.height == last.height &&
		    now.countDifferences (last, CRect (0, 0, now.width, now.height)) == 0)
			return now;
		last = now;
	}
	return last;
}

void Lv2UiTest::moveTo (CPoint p)
{
	// p is in the UI's coordinates; origin moves it onto the screen.
	const CPoint at = origin () + p;
	display->moveTo (static_cast<int> (at.x), static_cast<int> (at.y));
	runFor (30ms);
}

void Lv2UiTest::click (CPoint p, int button)
{
	moveTo (p);
	display->press (button);
	display->release (button);
	runFor (30ms);
}

void Lv2UiTest::drag (CPoint from, std::initializer_list<CPoint> offsets)
{
	moveTo (from);
	display->press ();
	runFor (30ms);
	for (auto o : offsets)
		moveTo (from + o);
	display->release ();
	runFor (50ms);
}

xcb_window_t Lv2UiTest::popupWindow (const std::vector<xcb_window_t>& before)
{
	xcb_window_t found = 0;
	runUntil (
	    [&] {
		    // The last top-level not in before is taken; 0 comes back when none appears within 3
		    // s.
		    for (auto w : display->topLevels ())
			    if (std::find (before.begin (), before.end (), w) == before.end ())
				    found = w;
		    return found != 0;
	    },
	    3s);
	return found;
}

bool Lv2UiTest::chooseFromMenu (CPoint at, double zoom, const std::vector<bool>& separators, size_t index)
{
	const auto before = display->topLevels ();
	// Button 3 opens the context menu; the point is scaled because the UI is drawn at that zoom.
	click (at * zoom, 3);
	const xcb_window_t menu = popupWindow (before);
	if (!menu)
		return false;
	const CRect where = display->geometry (menu);
	using VSTGUI::MenuLayout;
	// The entry's centre is found from the menu layout's metrics: with no separators, index 2 lies
	// at kBorder + 2 * kRowHeight + kRowHeight / 2, past the check column, and all of it is scaled
	// by zoom from the menu's top left.
	double y = MenuLayout::kBorder;
	for (size_t i = 0; i < index; ++i)
		y += separators[i] ? MenuLayout::kSeparatorHeight : MenuLayout::kRowHeight;
	const CPoint entry (MenuLayout::kBorder + MenuLayout::kCheckColumn + 10., y + MenuLayout::kRowHeight / 2.);
	display->moveTo (static_cast<int> (where.left + entry.x * zoom), static_cast<int> (where.top + entry.y * zoom));
	runFor (60ms);
	display->press ();
	display->release ();
	// Success means the menu window has closed after the click, not that a choice was checked.
	return runUntil ([&] {
		auto now = display->topLevels ();
		return std::find (now.begin (), now.end (), menu) == now.end ();
	});
}

void Lv2UiTest::openReference (int x, int y)
{
	// The editor takes its resources from the VST 3 bundle, so the folder is set before the view
	// is created.
	VSTGUI::setResourceFolder (bundlePath () + "/Contents/Resources/");
	reference = owned (new PlugController (KV_LV2_FORMAT_TEXT));
	ASSERT_EQ (reference->initialize (nullptr), kResultOk);
	referenceView = owned (reference->createView ("editor"));
	ASSERT_TRUE (referenceView);
	ViewRect size;
	referenceView->getSize (&size);
	referenceWindow = display->createWindow (x, y, size.getWidth (), size.getHeight (), kHostColor);
	referenceView->setFrame (frame);
	ASSERT_EQ (referenceView->attached (reinterpret_cast<void*> (static_cast<uintptr_t> (referenceWindow)),
	                                    kPlatformTypeX11EmbedWindowID),
	           kResultOk);
}

void Lv2UiTest::closeReference ()
{
	if (referenceView)
	{
		// The view is detached and loses its frame before its window is destroyed; called with
		// nothing open, it only terminates a controller if there is one.
		referenceView->removed ();
		referenceView->setFrame (nullptr);
		referenceView = nullptr;
		display->destroyWindow (referenceWindow);
	}
	if (reference)
		reference->terminate ();
	reference = nullptr;
}

Lv2UiTest::Image Lv2UiTest::referenceShot ()
{
	// Always the layout's size at 100 %, whatever the zoom.
	return display->screenshot (referenceWindow, static_cast<int> (layout.size.x), static_cast<int> (layout.size.y));
}

std::vector<xcb_window_t> Lv2UiTest::strayWindows ()
{
	std::vector<xcb_window_t> stray;
	// Every top-level window except the reference editor's counts.
	for (auto w : display->topLevels ())
		if (w != referenceWindow)
			stray.push_back (w);
	return stray;
}

} // namespace kvtest
