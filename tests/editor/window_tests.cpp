// The built bundle's editor in a real X server: the test program starts Xvfb, loads the
// bundle through kvhost, supplies the plug frame with its run loop and a parent window, looks
// at the window's pixels and drives it with synthetic input (XTest).
#include "contextmenuhost.h"
#include "layout.h"
#include "plugframe.h"
#include "pluginhost.h"
#include "x11support.h"

#include "plugfixture.h"
#include "plugaboutcontroller.h"
#include "plugcontroller.h"
#include "plugparamids.h"

#include "pluginterfaces/base/keycodes.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "pluginterfaces/vst/ivstplugview.h"
#include "vstgui/lib/platform/common/menulayout.h"
#include "vstgui/plugin-bindings/vst3editor.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace std::chrono_literals;
using KVTest::EditorLayout;
using KVTest::Image;
using VSTGUI::CPoint;
using VSTGUI::CRect;

namespace {

// The text that the about label must show after a click on the about button, compared whole.
constexpr const char* kAboutText = "2.0.0, VST3 x86_64-linux";
constexpr uint32_t kAccent = 0x35c2d6; // the knobs' value arc in plug.uidesc
constexpr uint32_t kHostColor = 0xff00ff; // the host's window where the editor does not cover it
constexpr uint32_t kPanelColor = 0x24272c; // the layout's background in plug.uidesc

//------------------------------------------------------------------------
struct Xvfb : testing::Environment
{
	// A gtest global environment runs once before the first test. Failure is only recorded here,
	// and each fixture's SetUp asserts ok and prints error, so the tests fail with the reason.
	void SetUp () override { ok = server.start (error); }
	void TearDown () override { server.stop (); }
	static inline KVTest::XvfbServer server;
	static inline bool ok {false};
	static inline std::string error;
};
// Registered at namespace scope, so the environment is in place before RUN_ALL_TESTS starts. gtest
// takes ownership of the object.
testing::Environment* const xvfb = testing::AddGlobalTestEnvironment (new Xvfb);

std::string resourcesOf (const std::string& bundle) { return bundle + "/Contents/Resources"; }

// Each entry of /proc/self/task is one thread of this process, so the count compares threads
// before and after attaching.
size_t threadCount ()
{
	return static_cast<size_t> (std::distance (std::filesystem::directory_iterator ("/proc/self/task"),
	                                           std::filesystem::directory_iterator ()));
}

/** A copy of the whole bundle in a temporary folder, for tests that spoil its resources. */
struct BundleCopy
{
	BundleCopy ()
	{
		char templ[] = "/tmp/kv-editor-bundle-XXXXXX";
		// mkdtemp replaces the XXXXXX in templ in place. On failure, folder and path both stay
		// empty, and tests check path.empty ().
		if (!::mkdtemp (templ))
			return;
		folder = templ;
		path = folder + "/KV_Tarvic.vst3";
		std::error_code ec;
		std::filesystem::copy (kvtest::bundlePath (), path, std::filesystem::copy_options::recursive, ec);
		// A failed copy clears only path. folder stays set, so the destructor still removes the
		// partial copy.
		if (ec)
			path.clear ();
	}
	~BundleCopy ()
	{
		std::error_code ec;
		if (!folder.empty ())
			std::filesystem::remove_all (folder, ec);
	}
	std::string resources () const { return resourcesOf (path); }
	std::string folder;
	std::string path;
};

//------------------------------------------------------------------------
/** One plug-in instance with its controller, and the editors opened on it. */
class EditorFixture : public testing::Test, protected KVTest::PluginHost
{
protected:
	// One opened view with its host-side X parent. x and y are the parent's position on the root
	// window, added to every pointer move. width and height are the size that shots read, and
	// tests keep them equal to the parent's size.
	struct Editor
	{
		IPtr<IPlugView> view;
		xcb_window_t parent {0};
		int x {0};
		int y {0};
		int width {0};
		int height {0};
	};

	void SetUp () override
	{
		ASSERT_TRUE (Xvfb::ok) << Xvfb::error;
		display = std::make_unique<KVTest::X11Display> ();
		ASSERT_TRUE (display->ok ()) << "no connection to the test's X server";
		ASSERT_NO_FATAL_FAILURE (load (kvtest::bundlePath ()));
	}

	// Every open view is removed and unframed before the plug-in is released. close skips editors
	// whose view is already null, so editors closed by a test are not closed twice.
	void TearDown () override
	{
		for (auto& e : editors)
			close (e);
		editors.clear ();
		releasePlugin ();
	}

	// The layout is read from the same bundle that was loaded, so the control positions the tests
	// use are those that bundle's editor draws. An ASSERT failure returns from load only, and
	// callers wrap it in ASSERT_NO_FATAL_FAILURE.
	void load (const std::string& bundle)
	{
		std::string error;
		module = kvhost::Module::open (bundle, error);
		ASSERT_TRUE (module) << error;
		ASSERT_NO_FATAL_FAILURE (createPlugin (new kvhost::ComponentHandler));
		ASSERT_TRUE (EditorLayout::read (resourcesOf (bundle) + "/plug.uidesc", layout, error)) << error;
	}

	/** The host from here on offers its context menus. */
	KVTest::ContextMenuHandler* useHostMenus ()
	{
		// Creates the plug-in again with a menu handler as its component handler, so it is called
		// before any editor is opened. The pointer is returned so the test can read the requests
		// and menus it records.
		auto* h = new KVTest::ContextMenuHandler;
		createPlugin (h);
		return h;
	}

	/** The controller object itself, to look at the about panel from the host side. */
	PlugController* plugController () const { return static_cast<PlugController*> (controller); }
	CPoint center (const CRect& r) const { return r.getCenter (); }

	Editor* open (int x = 0, int y = 0, const char* name = "editor")
	{
		Editor e;
		// The frame is set before attached, because a view without a plug frame refuses to attach.
		// OpensDrawsAndClosesCleanly checks this.
		e.view = owned (controller->createView (name));
		if (!e.view)
			return nullptr;
		ViewRect size;
		e.view->getSize (&size);
		e.x = x;
		e.y = y;
		e.width = size.getWidth ();
		e.height = size.getHeight ();
		e.view->setFrame (frame);
		// Each side is at least 1, since X refuses a window of zero width or height. The host
		// colour shows wherever the editor does not paint.
		e.parent = display->createWindow (x, y, std::max (e.width, 1), std::max (e.height, 1), kHostColor);
		const auto result = e.view->attached (reinterpret_cast<void*> (static_cast<uintptr_t> (e.parent)),
		                                      kPlatformTypeX11EmbedWindowID);
		EXPECT_EQ (result, kResultOk);
		// A deque, so the returned pointer stays valid when later editors are pushed at the back.
		editors.push_back (e);
		return &editors.back ();
	}

	void close (Editor& e)
	{
		if (!e.view)
			return;
		// The order is: removed, then the frame is cleared, then the host's reference is dropped,
		// and only then is the parent window destroyed. A null view marks the editor closed for
		// TearDown.
		e.view->removed ();
		e.view->setFrame (nullptr);
		e.view = nullptr;
		display->destroyWindow (e.parent);
	}

	Image shot (const Editor& e) { return display->screenshot (e.parent, e.width, e.height); }

	/** Lets the editor draw until its window shows the knobs' value arcs. */
	bool waitDrawn (const Editor& e)
	{
		// More than 20 pixels in the knobs' accent colour counts as drawn. runUntil gives up after
		// its default timeout and returns false.
		return frame->runUntil ([&] { return shot (e).countColor (kAccent) > 20; });
	}

	/** Runs the loop until the area of the window changes from what 'before' shows. */
	bool waitChange (const Editor& e, const Image& before, const CRect& area)
	{
		return frame->runUntil ([&] { return shot (e).countDifferences (before, area) > 0; });
	}

	/** Pixels that differ outside all of the (non-overlapping) areas. */
	static int countDifferencesOutside (const Image& a, const Image& b, const std::vector<CRect>& areas)
	{
		// All differences minus those inside each area. An overlap of two areas would be
		// subtracted twice, and the result would come out too low.
		int n = a.countDifferences (b, CRect (0, 0, a.width, a.height));
		for (auto& r : areas)
			n -= a.countDifferences (b, r);
		return n;
	}

	/** Runs the loop until the window has stayed the same for a few redraw periods. */
	Image settled (const Editor& e)
	{
		// At most 100 rounds of 80 ms, about 8 s. If the window never stays the same for one
		// round, the last shot is returned anyway.
		Image last = shot (e);
		for (int i = 0; i < 100; ++i)
		{
			frame->runFor (80ms);
			Image now = shot (e);
			if (now.countDifferences (last, CRect (0, 0, e.width, e.height)) == 0)
				return now;
			last = now;
		}
		return last;
	}

	/** The layout drawn at zoom in the window's top left corner: nothing cut off (the knobs'
	    arcs where the zoomed knobs are, about as many more or fewer as the layout grew), the
	    rest of the window in the layout's background (nothing stale). */
	void expectLayoutShown (const Image& image, double zoom, int normalAccent, const std::string& what,
	                        double spread = 0.25) const
	{
		// zoomed gives the strips of the window outside the zoomed layout and the rectangle of the
		// zoomed knobs. Each strip must be entirely panel colour within a tolerance of 2. At least
		// 90 % of the accent pixels must lie on the knobs. The accent count must grow with the
		// area: at zoom 2 it must be 4 times normalAccent, ±25 %, so between 3 and 5 times.
		const auto shown = layout.zoomed (zoom, image.width, image.height);
		EXPECT_EQ (image.countColor (kHostColor), 0) << what << ": the window is covered";
		for (const CRect& strip : shown.strips)
			EXPECT_EQ (strip.getWidth () * strip.getHeight (), image.countColorIn (strip, kPanelColor, 2))
			    << what << ": strip at " << strip.left << "," << strip.top;
		const int accent = image.countColor (kAccent, 8);
		EXPECT_GT (image.countColorIn (shown.knobs, kAccent, 8), accent * 9 / 10) << what;
		EXPECT_NEAR (static_cast<double> (accent) / normalAccent, zoom * zoom, zoom * zoom * spread) << what;
	}

	void moveTo (const Editor& e, CPoint p)
	{
		// The pointer moves in root coordinates, so the parent's position is added. The 30 ms let
		// the editor handle the motion before a press follows.
		display->moveTo (e.x + static_cast<int> (p.x), e.y + static_cast<int> (p.y));
		frame->runFor (30ms);
	}
	void click (const Editor& e, CPoint p)
	{
		moveTo (e, p);
		display->press ();
		display->release ();
		frame->runFor (30ms);
	}
	void rightClick (const Editor& e, CPoint p)
	{
		moveTo (e, p);
		// X pointer button 3 is the right button.
		display->press (3);
		display->release (3);
		frame->runFor (30ms);
	}
	void doubleClick (const Editor& e, CPoint p)
	{
		moveTo (e, p);
		// Both press and release pairs go out before the loop runs, so the editor sees them back
		// to back.
		for (int i = 0; i < 2; ++i)
		{
			display->press ();
			display->release ();
		}
		frame->runFor (50ms);
	}
	/** A key as hosts forward it (onKeyDown, then onKeyUp); the answer to onKeyDown. */
	tresult hostKey (const Editor& e, char16 character, int16 keyCode = 0, int16 modifiers = 0)
	{
		// Only onKeyDown's answer is returned. The answer to onKeyUp is ignored.
		const tresult down = e.view->onKeyDown (character, keyCode, modifiers);
		e.view->onKeyUp (character, keyCode, modifiers);
		return down;
	}
	/** Text typed as the host forwards it, character by character. */
	void hostType (const Editor& e, const std::string& text)
	{
		// The space goes with its virtual key code KEY_SPACE, and other characters with 0. Every
		// character must be taken with kResultTrue.
		for (char c : text)
			EXPECT_EQ (hostKey (e, static_cast<char16> (c), c == ' ' ? KEY_SPACE : 0), kResultTrue) << c;
	}
	/** The host grows (or shrinks) its window to the view's size. */
	void followViewSize (Editor& e)
	{
		ViewRect size;
		e.view->getSize (&size);
		e.width = size.getWidth ();
		e.height = size.getHeight ();
		// The parent is resized to what getSize now says, for instance after a zoom request or a
		// content scale.
		display->resize (e.parent, e.width, e.height);
	}
	/** The menu window that the editor opened on the root, or 0. */
	xcb_window_t popupWindow (const std::vector<xcb_window_t>& before)
	{
		// A window counts as new if it is absent from before. If several appear, the last one
		// listed wins. After 3 s without one, the result is 0.
		xcb_window_t found = 0;
		frame->runUntil ([&] {
			for (auto w : display->topLevels ())
				if (std::find (before.begin (), before.end (), w) == before.end ())
					found = w;
			return found != 0;
		}, 3s);
		return found;
	}
	/** The middle of the index-th entry of the editor's own menu, in menu pixels (scale 1). */
	static CPoint menuEntryCenter (const std::vector<bool>& separators, size_t index)
	{
		using VSTGUI::MenuLayout;
		// Adds up the heights of the rows above index. For separators {false, true, false, …} and
		// index 6, y is kBorder + 5 row heights + 1 separator height, and half a row more gives
		// the middle. The x lies 10 pixels past the check column, on the entry's text.
		double y = MenuLayout::kBorder;
		for (size_t i = 0; i < index; ++i)
			y += separators[i] ? MenuLayout::kSeparatorHeight : MenuLayout::kRowHeight;
		return CPoint (MenuLayout::kBorder + MenuLayout::kCheckColumn + 10., y + MenuLayout::kRowHeight / 2.);
	}
	/** Presses at 'from', moves through the offsets one by one, releases at the last. */
	void drag (const Editor& e, CPoint from, std::initializer_list<CPoint> offsets)
	{
		moveTo (e, from);
		display->press ();
		frame->runFor (30ms);
		for (auto o : offsets)
			moveTo (e, from + o);
		display->release ();
		frame->runFor (50ms);
	}

	std::string aboutText (size_t index) const
	{
		// "<no label>" stands apart from an empty label text, which is what a panel with its about
		// text hidden shows.
		auto& list = plugController ()->getAboutControllers ();
		if (index >= list.size () || !list[index]->getAboutLabel ())
			return "<no label>";
		return list[index]->getAboutLabel ()->getText ().getString ();
	}

	// Sets the value the way a host or processor does, straight on the controller. This makes no
	// component handler call.
	void setParam (ParamID id, ParamValue v) { controller->setParamNormalized (id, v); }
	void setKnobMode (KnobMode mode)
	{
		FUnknownPtr<IEditController2> c2 (controller);
		ASSERT_TRUE (c2);
		EXPECT_EQ (c2->setKnobMode (mode), kResultOk);
	}
	/** The value of the last performEdit for id, or -1. */
	double lastPerformed (ParamID id) const
	{
		// -1 can never be a normalized value (0 to 1), so it means no performEdit for id was
		// recorded. With several, the last one counts.
		double v = -1.;
		for (auto& c : handler->calls ())
			if (c.kind == kvhost::HandlerCall::kPerformEdit && c.id == id)
				v = c.value;
		return v;
	}

	std::unique_ptr<KVTest::X11Display> display;
	// One plug frame is shared by every editor of the fixture. GtkLikeHost swaps in its own frame
	// through useHost.
	IPtr<KVTest::TestPlugFrame> frame {owned (new KVTest::TestPlugFrame)};
	EditorLayout layout;
	std::deque<Editor> editors;
};

} // namespace

//------------------------------------------------------------------------
TEST_F (EditorFixture, OpensDrawsAndClosesCleanly)
{
	// A raw pointer is used here, so the host's single reference can be checked by release () at
	// the end.
	IPlugView* view = controller->createView ("editor");
	ASSERT_NE (view, nullptr);
	EXPECT_EQ (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultTrue);
	EXPECT_EQ (view->isPlatformTypeSupported (kPlatformTypeHWND), kResultFalse);
	ViewRect size;
	ASSERT_EQ (view->getSize (&size), kResultTrue);
	EXPECT_EQ (size.getWidth (), static_cast<int32> (layout.size.x));
	EXPECT_EQ (size.getHeight (), static_cast<int32> (layout.size.y));

	const size_t threadsBefore = threadCount ();
	const xcb_window_t parent = display->createWindow (0, 0, size.getWidth (), size.getHeight ());
	void* parentArg = reinterpret_cast<void*> (static_cast<uintptr_t> (parent));
	// The same parent is offered several times. Without a frame, with the HWND type, and a second
	// time once attached, each call must be refused, and only the X11 attach with a frame
	// succeeds.
	EXPECT_EQ (view->attached (parentArg, kPlatformTypeX11EmbedWindowID), kResultFalse)
	    << "without a plug frame there is no run loop: the view refuses to attach";
	view->setFrame (frame);
	EXPECT_EQ (view->attached (parentArg, kPlatformTypeHWND), kResultFalse);
	ASSERT_EQ (view->attached (parentArg, kPlatformTypeX11EmbedWindowID), kResultOk);
	EXPECT_EQ (view->attached (parentArg, kPlatformTypeX11EmbedWindowID), kResultFalse)
	    << "already attached";
	// Attaching embeds exactly one child window and registers one event handler and one timer with
	// the frame. The timer's interval must lie between 10 and 50 ms.
	EXPECT_EQ (display->children (parent).size (), 1u) << "one child window in the host's window";
	EXPECT_EQ (frame->eventHandlerCount (), 1u);
	ASSERT_EQ (frame->timerCount (), 1u);
	EXPECT_GE (frame->timerIntervals ()[0], 10u) << "a steady redraw rate, not a busy loop";
	EXPECT_LE (frame->timerIntervals ()[0], 50u);

	// This Editor is never pushed into editors, so TearDown does not touch the view. The test
	// removes and releases it itself.
	Editor e {nullptr, parent, 0, 0, size.getWidth (), size.getHeight ()}; // holds no reference
	ASSERT_TRUE (waitDrawn (e));
	Image image = settled (e);
	EXPECT_EQ (threadCount (), threadsBefore) << "everything runs on the host's run loop";
	EXPECT_GT (image.countDistinctColors (CRect (0, 0, e.width, e.height)), 100) << "a drawn panel, not a blank";

	ViewRect same = size;
	EXPECT_EQ (view->onSize (&same), kResultTrue) << "the size it has";
	view->getSize (&same);
	EXPECT_EQ (same.getWidth (), size.getWidth ());

	// removed () unregisters the handler and the timer and takes the child away. sync flushes the
	// X requests before the children are listed.
	EXPECT_EQ (view->removed (), kResultOk);
	display->sync ();
	EXPECT_TRUE (display->children (parent).empty ()) << "the child window goes with removed ()";
	EXPECT_EQ (frame->eventHandlerCount (), 0u);
	EXPECT_EQ (frame->timerCount (), 0u);
	EXPECT_TRUE (plugController ()->getAboutControllers ().empty ());
	view->setFrame (nullptr);
	EXPECT_EQ (view->release (), 0u) << "the host's reference was the only one";
	display->destroyWindow (parent);
}

TEST_F (EditorFixture, OnlyTheNameEditorGivesAView)
{
	// Only the exact, case-sensitive name "editor" gives a view. Variants in case, with a trailing
	// space, with a suffix, shortened, or empty all return null, as does nullptr. A view returned
	// by mistake is released so it does not leak.
	for (const char* name : {"Editor", "EDITOR", "view", "editor ", "editorX", "edit", ""})
	{
		IPlugView* view = controller->createView (name);
		EXPECT_EQ (view, nullptr) << '"' << name << '"';
		if (view)
			view->release ();
	}
	EXPECT_EQ (controller->createView (nullptr), nullptr);
}

TEST_F (EditorFixture, TwoEditorsAtOnceAreIndependentAndShowTheSameValues)
{
	Editor* a = open (0, 0);
	// The second host window sits 500 pixels below the first on the screen.
	Editor* b = open (0, 500);
	ASSERT_TRUE (a && b);
	ASSERT_NE (a->view.get (), b->view.get ());
	ASSERT_TRUE (waitDrawn (*a));
	ASSERT_TRUE (waitDrawn (*b));
	ASSERT_EQ (plugController ()->getAboutControllers ().size (), 2u) << "each editor has its about panel";
	// Kept to check, after the first editor closes, that the remaining about controller is this
	// same object.
	auto* second = plugController ()->getAboutControllers ()[1];

	const CRect knob = layout.find (kGainId, "CKnob");
	ASSERT_FALSE (knob.isEmpty ());
	const Image beforeA = settled (*a);
	const Image beforeB = settled (*b);
	// One controller value must reach both editors, and afterwards their whole windows must match
	// pixel for pixel.
	setParam (kGainId, 1.0);
	EXPECT_TRUE (waitChange (*a, beforeA, knob)) << "automation moves the knob in the first editor";
	EXPECT_TRUE (waitChange (*b, beforeB, knob)) << "and in the second";
	const Image afterA = settled (*a);
	const Image afterB = settled (*b);
	EXPECT_EQ (afterA.countDifferences (afterB, CRect (0, 0, a->width, a->height)), 0)
	    << "both show the same values";

	// Only the first editor's about button is clicked. The second panel's text must stay empty.
	click (*a, center (layout.aboutButton));
	EXPECT_TRUE (frame->runUntil ([&] { return aboutText (0) == kAboutText; }));
	EXPECT_EQ (aboutText (1), "") << "the about panels are independent";

	close (*a);
	ASSERT_EQ (plugController ()->getAboutControllers ().size (), 1u);
	EXPECT_EQ (plugController ()->getAboutControllers ()[0], second) << "closing one removes only its own";
	close (*b);
	EXPECT_TRUE (plugController ()->getAboutControllers ().empty ());
}

TEST_F (EditorFixture, AClickOnTheAboutButtonShowsTheVersionAndASecondEmptiesIt)
{
	Editor* e = open ();
	ASSERT_TRUE (e && waitDrawn (*e));
	ASSERT_FALSE (layout.aboutButton.isEmpty ());
	EXPECT_EQ (aboutText (0), "");
	const Image before = settled (*e);

	click (*e, center (layout.aboutButton));
	ASSERT_TRUE (frame->runUntil ([&] { return aboutText (0) == kAboutText; })) << aboutText (0);
	EXPECT_TRUE (waitChange (*e, before, layout.aboutLabel)) << "the text is drawn";
	const Image shown = settled (*e);
	EXPECT_EQ (shown.countDifferences (before, CRect (layout.aboutButton).unite (layout.aboutLabel), false), 0)
	    << "nothing else changes";
	// The about button sends nothing to the host: no begin, perform or end edit calls.
	EXPECT_TRUE (handler->calls ().empty ()) << "the about button is no parameter";

	click (*e, center (layout.aboutButton));
	ASSERT_TRUE (frame->runUntil ([&] { return aboutText (0).empty (); }));
	const Image hidden = settled (*e);
	// After the second click, the whole window must match the picture taken before the first
	// click.
	EXPECT_EQ (hidden.countDifferences (before, CRect (0, 0, e->width, e->height)), 0)
	    << "the panel looks as it did before";
}

TEST_F (EditorFixture, DraggingTheGainKnobSendsOneEditGestureToTheHost)
{
	Editor* e = open ();
	ASSERT_TRUE (e && waitDrawn (*e));
	const CRect knob = layout.find (kGainId, "CKnob");
	ASSERT_FALSE (knob.isEmpty ());
	// Cleared, so only the drag's own calls are checked.
	handler->clear ();

	// The press at the centre is followed by four moves 10 pixels apart, upward, then the release.
	// Without a move in between, the last step would not produce its own edit.
	drag (*e, center (knob), {CPoint (0, -10), CPoint (0, -20), CPoint (0, -30), CPoint (0, -40)});

	const auto calls = handler->calls ();
	ASSERT_GE (calls.size (), 3u);
	EXPECT_EQ (calls.front (), (kvhost::HandlerCall {kvhost::HandlerCall::kBeginEdit, kGainId}));
	EXPECT_EQ (calls.back (), (kvhost::HandlerCall {kvhost::HandlerCall::kEndEdit, kGainId}));
	// The gain starts at 0.5. Each performEdit must be greater than the one before. Four steps of
	// 10 pixels at 200 pixels per full range end at 0.5 + 40/200 = 0.7.
	double last = 0.5;
	int performs = 0;
	for (size_t i = 1; i + 1 < calls.size (); ++i)
	{
		EXPECT_EQ (calls[i].kind, kvhost::HandlerCall::kPerformEdit);
		EXPECT_EQ (calls[i].id, kGainId);
		EXPECT_GT (calls[i].value, last) << "dragging up turns it up, step by step";
		last = calls[i].value;
		++performs;
	}
	EXPECT_EQ (performs, 4);
	EXPECT_NEAR (last, 0.5 + 40. / 200., 1e-5) << "linear: 200 pixels for the whole range";
	EXPECT_NEAR (controller->getParamNormalized (kGainId), last, 1e-6);
}

TEST_F (EditorFixture, EachButtonSwitchesItsParameterOnAndOff)
{
	Editor* e = open ();
	ASSERT_TRUE (e && waitDrawn (*e));
	using Call = kvhost::HandlerCall;
	for (ParamID id : {kSoftKneeId, kLookAheadId, kBypassId, kTruePeakId})
	{
		const CRect button = layout.find (id, "COnOffButton");
		ASSERT_FALSE (button.isEmpty ()) << id;
		// Each button starts off. The first click must give one gesture to 1, and the second one
		// gesture back to 0.
		for (double expected : {1.0, 0.0})
		{
			handler->clear ();
			click (*e, center (button));
			EXPECT_EQ (handler->calls (), (std::vector<Call> {{Call::kBeginEdit, id},
			                                                  {Call::kPerformEdit, id, expected},
			                                                  {Call::kEndEdit, id}}))
			    << id;
			EXPECT_EQ (controller->getParamNormalized (id), expected);
		}
	}
}

TEST_F (EditorFixture, TheTruePeakSwitchIsDrawnWithTheOthersAndFollowsItsParameter)
{
	Editor* e = open ();
	ASSERT_TRUE (e && waitDrawn (*e));
	const CRect truePeak = layout.find (kTruePeakId, "COnOffButton");
	ASSERT_FALSE (truePeak.isEmpty ());
	// In the row of the other two switches, between them, the same size, inside the window.
	const CRect softKnee = layout.find (kSoftKneeId, "COnOffButton");
	const CRect lookAhead = layout.find (kLookAheadId, "COnOffButton");
	EXPECT_EQ (truePeak.top, softKnee.top);
	EXPECT_EQ (truePeak.getSize (), softKnee.getSize ());
	EXPECT_GT (truePeak.left, softKnee.right);
	EXPECT_LT (truePeak.right, lookAhead.left);
	// The gap to the left switch and the gap to the right switch must match within 1 pixel.
	EXPECT_NEAR (truePeak.left - softKnee.right, lookAhead.left - truePeak.right, 1.) << "evenly spaced";
	const Image off = settled (*e);
	EXPECT_GT (off.countDistinctColors (truePeak), 20) << "the switch's picture";
	// Two settled shots of the switch must agree, so a later change can only come from its
	// parameter.
	EXPECT_EQ (off.countDifferences (settled (*e), truePeak), 0);
	setParam (kTruePeakId, 1.0);
	EXPECT_TRUE (waitChange (*e, off, truePeak)) << "the switch lights with its parameter";
	const Image on = settled (*e);
	setParam (kTruePeakId, 0.0);
	EXPECT_TRUE (waitChange (*e, on, truePeak)) << "and goes dark again";
}

TEST_F (EditorFixture, TheWheelTurnsAKnobAsOneEditPerNotch)
{
	Editor* e = open ();
	ASSERT_TRUE (e && waitDrawn (*e));
	moveTo (*e, center (layout.find (kReleaseId, "CKnob")));
	handler->clear ();
	// X pointer buttons 4 and 5 are the wheel. One press and release is one notch, which must give
	// exactly one begin, perform and end.
	display->press (4); // wheel up
	display->release (4);
	frame->runFor (50ms);
	using Call = kvhost::HandlerCall;
	const auto calls = handler->calls ();
	ASSERT_EQ (calls.size (), 3u);
	EXPECT_EQ (calls[0], (Call {Call::kBeginEdit, kReleaseId}));
	EXPECT_EQ (calls[1].kind, Call::kPerformEdit);
	EXPECT_NEAR (calls[1].value, 0.52, 1e-6) << "one notch: the step that plug.uidesc gives";
	EXPECT_EQ (calls[2], (Call {Call::kEndEdit, kReleaseId}));
}

TEST_F (EditorFixture, TheHostFindsTheParameterUnderThePointer)
{
	Editor* e = open ();
	ASSERT_TRUE (e && waitDrawn (*e));
	FUnknownPtr<IParameterFinder> finder (e->view);
	ASSERT_TRUE (finder);
	for (auto [id, cls] : {std::pair<ParamID, const char*> {kGainId, "CKnob"}, {kReleaseId, "CKnob"},
	                       {kBypassId, "COnOffButton"}, {kVuInId, "CVuMeter"}})
	{
		const CPoint p = center (layout.find (id, cls));
		// 12345 is a sentinel for found. findParameter must overwrite it with the control's id.
		ParamID found = 12345;
		EXPECT_EQ (finder->findParameter (static_cast<int32> (p.x), static_cast<int32> (p.y), found), kResultTrue)
		    << cls << " " << id;
		EXPECT_EQ (found, id);
	}
	ParamID found = 12345;
	const CPoint about = center (layout.aboutButton);
	EXPECT_EQ (finder->findParameter (static_cast<int32> (about.x), static_cast<int32> (about.y), found),
	           kResultFalse)
	    << "the about button is no parameter";
	// The window's top left corner, where no control is.
	EXPECT_EQ (finder->findParameter (2, 2, found), kResultFalse);
}

TEST_F (EditorFixture, AfterTheHostAskedForCircularKnobsTheEditorStillDragsLinearly)
{
	// Circular mode is set before the editor opens. Opening the editor must bring back linear
	// dragging.
	setKnobMode (kCircularMode);
	Editor* e = open ();
	ASSERT_TRUE (e && waitDrawn (*e));
	const CRect knob = layout.find (kGainId, "CKnob");
	setParam (kGainId, 0.2);
	frame->runFor (60ms);
	handler->clear ();
	// Straight above the centre: a circular knob would jump to the middle.
	drag (*e, center (knob) + CPoint (0, -30), {CPoint (0, -10), CPoint (0, -20)});
	EXPECT_NEAR (lastPerformed (kGainId), 0.2 + 20. / 200., 1e-5);
}

TEST_F (EditorFixture, NamesOtherThanEditorLeaveTheKnobModeAlone)
{
	Editor* e = open ();
	ASSERT_TRUE (e && waitDrawn (*e));
	const CRect knob = layout.find (kGainId, "CKnob");
	const CPoint above = center (knob) + CPoint (0, -30);

	setKnobMode (kCircularMode);
	// A refused name must not reset the knob mode, so the open editor drags circularly, and a
	// press straight above the centre gives 0.5.
	EXPECT_EQ (controller->createView ("Editor"), nullptr);
	setParam (kGainId, 0.2);
	frame->runFor (60ms);
	handler->clear ();
	drag (*e, above, {CPoint (0, -10), CPoint (0, -20)});
	EXPECT_NEAR (lastPerformed (kGainId), 0.5, 1e-5) << "still circular: the knob went to the angle";

	// Opening one more editor switches all editors to linear. The same drag on the first editor
	// then gives 0.2 + 20/200 = 0.3.
	Editor* other = open (0, 500);
	ASSERT_TRUE (other);
	setParam (kGainId, 0.2);
	frame->runFor (60ms);
	handler->clear ();
	drag (*e, above, {CPoint (0, -10), CPoint (0, -20)});
	EXPECT_NEAR (lastPerformed (kGainId), 0.3, 1e-5) << "the next editor made it linear for all";
}

TEST_F (EditorFixture, HostValuesMoveTheMetersAndLampsAndNothingElse)
{
	Editor* e = open ();
	ASSERT_TRUE (e && waitDrawn (*e));
	const CRect meter = layout.find (kVuInId, "CVuMeter");
	const CRect lamp = layout.find (kOverInId, "CLamp");
	ASSERT_FALSE (meter.isEmpty ());
	ASSERT_FALSE (lamp.isEmpty ());
	const Image before = settled (*e);

	setParam (kVuInId, 0.9);
	ASSERT_TRUE (waitChange (*e, before, meter)) << "the input meter moves";
	Image after = settled (*e);
	EXPECT_GT (after.countDifferences (before, meter), 100);
	// The reduction's views read the input level too.
	const std::vector<CRect> readers {meter, layout.reductionMeter, layout.reductionReadout, layout.levelHistory};
	EXPECT_EQ (countDifferencesOutside (after, before, readers), 0) << "only the views of the input level change";

	setParam (kOverInId, 1.0);
	ASSERT_TRUE (waitChange (*e, after, lamp)) << "the over lamp lights";
	EXPECT_EQ (settled (*e).countDifferences (after, lamp, false), 0);

	// A stream of values, as the processor sends them: the window ends up showing the last.
	for (int i = 0; i <= 1000; ++i)
		setParam (kVuOutId, i / 1000.);
	const Image full = settled (*e);
	setParam (kVuOutId, 0.0);
	const CRect outMeter = layout.find (kVuOutId, "CVuMeter");
	ASSERT_TRUE (waitChange (*e, full, outMeter));
	EXPECT_EQ (settled (*e).countDifferences (before, outMeter), 0) << "back to empty";
}

TEST_F (EditorFixture, ValuesSetFromAnotherThreadAreShownOnTheNextRedraw)
{
	Editor* e = open ();
	ASSERT_TRUE (e && waitDrawn (*e));
	const CRect meter = layout.find (kVuOutId, "CVuMeter");
	const Image before = settled (*e);
	// The value is set on a second thread and joined. The loop on this thread must then draw it.
	std::thread ([this] { setParam (kVuOutId, 0.75); }).join ();
	EXPECT_TRUE (waitChange (*e, before, meter));
}

TEST_F (EditorFixture, ContentScaleDoublesTheWindowWithSharpPictures)
{
	Editor* e = open ();
	ASSERT_TRUE (e && waitDrawn (*e));
	FUnknownPtr<IPlugViewContentScaleSupport> scale (e->view);
	ASSERT_TRUE (scale);
	// A content scale of 2 must send one resize request with double width, and getSize must double
	// both sides.
	EXPECT_EQ (scale->setContentScaleFactor (2.f), kResultTrue);
	ASSERT_FALSE (frame->resizeRequests ().empty ());
	EXPECT_EQ (frame->resizeRequests ().back ().getWidth (), e->width * 2);
	ViewRect size;
	e->view->getSize (&size);
	EXPECT_EQ (size.getWidth (), e->width * 2);
	EXPECT_EQ (size.getHeight (), e->height * 2);

	// The host grows its window to match.
	display->destroyWindow (e->parent);
	e->view->removed ();
	e->width *= 2;
	e->height *= 2;
	e->parent = display->createWindow (0, 0, e->width, e->height);
	ASSERT_EQ (e->view->attached (reinterpret_cast<void*> (static_cast<uintptr_t> (e->parent)),
	                              kPlatformTypeX11EmbedWindowID),
	           kResultOk);
	ASSERT_TRUE (waitDrawn (*e));
	const auto child = display->children (e->parent);
	ASSERT_EQ (child.size (), 1u);
	EXPECT_EQ (display->geometry (child[0]).getWidth (), e->width);

	// Clicks land where the doubled controls are.
	const CRect knob = layout.find (kGainId, "CKnob");
	handler->clear ();
	// A 40-pixel drag at scale 2 is 20 layout pixels, so the value goes from 0.5 to 0.5 + 20/200 =
	// 0.6.
	drag (*e, center (knob) * 2., {CPoint (0, -40)});
	EXPECT_NEAR (lastPerformed (kGainId), 0.5 + 20. / 200., 1e-5);
}

TEST_F (EditorFixture, AViewClosedAndOpenedAgainDrawsAgain)
{
	// Hosts hide and show the same view: removed, then attached to a new parent.
	Editor* e = open ();
	ASSERT_TRUE (e && waitDrawn (*e));
	const Image first = settled (*e);
	// Three rounds of removed, a new parent, and attached. Each must draw the same picture as the
	// first, and each must leave exactly one about controller, not one more per round.
	for (int round = 0; round < 3; ++round)
	{
		e->view->removed ();
		display->destroyWindow (e->parent);
		e->parent = display->createWindow (0, 0, e->width, e->height);
		ASSERT_EQ (e->view->attached (reinterpret_cast<void*> (static_cast<uintptr_t> (e->parent)),
		                              kPlatformTypeX11EmbedWindowID),
		           kResultOk);
		ASSERT_TRUE (waitDrawn (*e)) << "round " << round;
		EXPECT_EQ (settled (*e).countDifferences (first, CRect (0, 0, e->width, e->height)), 0);
		EXPECT_EQ (plugController ()->getAboutControllers ().size (), 1u);
	}
}

TEST_F (EditorFixture, TheControllerCanGoWhileItsEditorIsOpen)
{
	Editor* e = open ();
	ASSERT_TRUE (e && waitDrawn (*e));
	FUnknownPtr<IPluginBase> base (controller);
	// The controller is terminated while its view stays open. A click on a button and on the about
	// button must still work.
	base->terminate ();
	frame->runFor (100ms);
	click (*e, center (layout.find (kBypassId, "COnOffButton")));
	click (*e, center (layout.aboutButton));
	EXPECT_EQ (aboutText (0), kAboutText) << "the window keeps working";
	close (*e);
}

TEST_F (EditorFixture, ScreenshotForPeopleToLookAt)
{
	Editor* e = open ();
	ASSERT_TRUE (e && waitDrawn (*e));
	// Values chosen so that every control shows something for the saved picture.
	setParam (kReleaseId, 0.35);
	setParam (kPeakCeilingId, 0.75);
	setParam (kGainId, 0.6);
	setParam (kSoftKneeId, 1.0);
	setParam (kTruePeakId, 1.0);
	setParam (kVuInId, 0.93);
	setParam (kVuOutId, 0.86);
	setParam (kAboveId, 1.0);
	setParam (kOverInId, 1.0);
	click (*e, center (layout.aboutButton));
	const Image image = settled (*e);
	std::filesystem::create_directories (KV_ARTIFACTS_DIR);
	const std::string path = std::string (KV_ARTIFACTS_DIR) + "/editor.png";
	EXPECT_TRUE (image.savePng (path));
	std::cout << "editor screenshot: " << path << "\n";

	FUnknownPtr<IPlugViewContentScaleSupport> scale (e->view);
	scale->setContentScaleFactor (2.f);
	e->view->removed ();
	display->destroyWindow (e->parent);
	e->width *= 2;
	e->height *= 2;
	e->parent = display->createWindow (0, 0, e->width, e->height);
	// The return value is not checked here. waitDrawn fails the test if the view did not draw in
	// the new parent.
	e->view->attached (reinterpret_cast<void*> (static_cast<uintptr_t> (e->parent)),
	                   kPlatformTypeX11EmbedWindowID);
	click (*e, center (layout.aboutButton) * 2.);
	ASSERT_TRUE (waitDrawn (*e));
	EXPECT_TRUE (settled (*e).savePng (std::string (KV_ARTIFACTS_DIR) + "/editor_2x.png"));
}

//------------------------------------------------------------------------
namespace {

// One way to damage the copied resources. name becomes the test's suffix. layoutSurvives says
// whether the editor must still build the layout, as opposed to an empty default-sized window.
struct SpoiltResources
{
	const char* name;
	std::function<void (const std::string& resources)> spoil;
	bool layoutSurvives;
};

void writeFile (const std::string& path, const std::string& text)
{
	// The file is truncated and rewritten. An empty text leaves an empty file.
	std::ofstream (path, std::ios::binary | std::ios::trunc) << text;
}

std::string readFile (const std::string& path)
{
	// A missing or unreadable file reads as an empty string.
	std::ifstream in (path, std::ios::binary);
	std::stringstream s;
	s << in.rdbuf ();
	return s.str ();
}

void replaceIn (const std::string& path, const std::string& from, const std::string& to)
{
	std::string text = readFile (path);
	// Only the first occurrence is replaced. The ASSERT returns from this helper only, but the
	// test is marked failed.
	const auto at = text.find (from);
	ASSERT_NE (at, std::string::npos) << from;
	text.replace (at, from.size (), to);
	writeFile (path, text);
}

class SpoiltBundle : public EditorFixture, public testing::WithParamInterface<SpoiltResources>
{
protected:
	// Replaces the fixture's SetUp, because load would read the layout after the damage. The
	// layout is read first, from the undamaged copy, and then the module is opened from the
	// damaged one.
	void SetUp () override
	{
		ASSERT_TRUE (Xvfb::ok) << Xvfb::error;
		display = std::make_unique<KVTest::X11Display> ();
		ASSERT_TRUE (display->ok ());
		ASSERT_FALSE (copy.path.empty ()) << "cannot copy the bundle";
		// The layout is read before the copy is spoilt.
		std::string error;
		ASSERT_TRUE (EditorLayout::read (copy.resources () + "/plug.uidesc", layout, error)) << error;
		GetParam ().spoil (copy.resources ());
		module = kvhost::Module::open (copy.path, error);
		ASSERT_TRUE (module) << error;
		ASSERT_NO_FATAL_FAILURE (createPlugin (new kvhost::ComponentHandler));
	}
	// Built before SetUp runs, so the copy exists when SetUp checks copy.path.
	BundleCopy copy;
};

} // namespace

TEST_P (SpoiltBundle, TheEditorNeverTakesTheHostDown)
{
	Editor* e = open ();
	ASSERT_NE (e, nullptr) << "a view is still handed out";
	// Only the case without bitmaps keeps the layout. Without its pictures, the size must match
	// plug.uidesc and the about button must still work.
	if (GetParam ().layoutSurvives)
	{
		EXPECT_EQ (e->width, static_cast<int> (layout.size.x));
		EXPECT_EQ (e->height, static_cast<int> (layout.size.y));
		frame->runFor (200ms);
		click (*e, center (layout.aboutButton));
		EXPECT_TRUE (frame->runUntil ([&] { return aboutText (0) == kAboutText; }))
		    << "without its pictures the panel still works";
	}
	else
	{
		EXPECT_EQ (e->width, VSTGUI::VST3Editor::kDefaultWidth) << "an empty window of the default size";
		EXPECT_EQ (e->height, VSTGUI::VST3Editor::kDefaultHeight);
		const Image image = settled (*e);
		// One colour across the whole window, with no about controller, means the editor built no
		// layout.
		EXPECT_EQ (image.countDistinctColors (CRect (0, 0, e->width, e->height)), 1) << "and nothing in it";
		EXPECT_TRUE (plugController ()->getAboutControllers ().empty ());
	}
	close (*e);
	// Already closed here. Clearing editors keeps TearDown from touching them again.
	editors.clear ();
}

// The name lambda makes the cases' test names end in the SpoiltResources name, for example
// …/missing. The damage includes a file replaced by a folder, a template renamed away, a negative
// and overflowing size, and the whole resources folder removed.
INSTANTIATE_TEST_SUITE_P (
    Cases, SpoiltBundle,
    testing::Values (
        SpoiltResources {"missing", [] (const std::string& r) { std::filesystem::remove (r + "/plug.uidesc"); }, false},
        SpoiltResources {"empty", [] (const std::string& r) { writeFile (r + "/plug.uidesc", ""); }, false},
        SpoiltResources {"truncated",
                         [] (const std::string& r) {
	                         const auto text = readFile (r + "/plug.uidesc");
	                         writeFile (r + "/plug.uidesc", text.substr (0, text.size () / 2));
                         },
                         false},
        SpoiltResources {"garbage", [] (const std::string& r) { writeFile (r + "/plug.uidesc", std::string (5000, '\xff')); }, false},
        SpoiltResources {"a_folder",
                         [] (const std::string& r) {
	                         std::filesystem::remove (r + "/plug.uidesc");
	                         std::filesystem::create_directory (r + "/plug.uidesc");
                         },
                         false},
        SpoiltResources {"no_template",
                         [] (const std::string& r) { replaceIn (r + "/plug.uidesc", "name=\"view\"", "name=\"other\""); },
                         false},
        SpoiltResources {"nonsense_size",
                         [] (const std::string& r) { replaceIn (r + "/plug.uidesc", "size=\"720, 492\"", "size=\"-720, 1e999\""); },
                         false},
        SpoiltResources {"no_bitmaps",
                         [] (const std::string& r) {
	                         for (auto& f : std::filesystem::directory_iterator (r))
		                         if (f.path ().extension () == ".png")
			                         std::filesystem::remove (f.path ());
                         },
                         true},
        SpoiltResources {"no_resources_folder", [] (const std::string& r) { std::filesystem::remove_all (r); }, false}),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (EditorFixture, AResizableLayoutFollowsTheHost)
{
	// A copy of the bundle whose layout allows other sizes.
	BundleCopy resizable;
	ASSERT_FALSE (resizable.path.empty ());
	replaceIn (resizable.resources () + "/plug.uidesc", "size=\"720, 492\"",
	           "size=\"720, 492\" minSize=\"500, 300\" maxSize=\"1000, 600\"");
	// The plug-in is released and loaded again from the copy whose layout has limits, so the view
	// and layout come from that copy.
	releasePlugin ();
	ASSERT_NO_FATAL_FAILURE (load (resizable.path));

	Editor* e = open ();
	ASSERT_TRUE (e && waitDrawn (*e));
	EXPECT_EQ (e->view->canResize (), kResultTrue);
	ViewRect wish (0, 0, 2000, 100);
	// Each side is clamped on its own: 2000 × 100 becomes 1000 (the maximum width) × 300 (the
	// minimum height).
	EXPECT_EQ (e->view->checkSizeConstraint (&wish), kResultTrue);
	EXPECT_EQ (wish.getWidth (), 1000);
	EXPECT_EQ (wish.getHeight (), 300);
	ViewRect bigger (0, 0, 800, 400);
	EXPECT_EQ (e->view->onSize (&bigger), kResultTrue);
	ViewRect now;
	e->view->getSize (&now);
	EXPECT_EQ (now.getWidth (), 800);
	EXPECT_EQ (now.getHeight (), 400);
	display->sync ();
	frame->runFor (100ms);
	const auto child = display->children (e->parent);
	ASSERT_EQ (child.size (), 1u);
	EXPECT_EQ (display->geometry (child[0]), CRect (0, 0, 800, 400));
	ViewRect tooBig (0, 0, 5000, 5000);
	// 5000 × 5000 is outside the limits, so onSize answers false, yet the view takes the nearest
	// allowed size, 1000 wide.
	EXPECT_EQ (e->view->onSize (&tooBig), kResultFalse) << "outside the limits: the nearest size is taken";
	e->view->getSize (&now);
	EXPECT_EQ (now.getWidth (), 1000);
}

//------------------------------------------------------------------------
// The editor as musicians handle it: menus, zoom, typed values, keys.
namespace {

using Call = kvhost::HandlerCall;

std::vector<Call> gesture (ParamID id, double value)
{
	// The exact three calls of one edit gesture. The value is compared exactly, so only values
	// that are exact in binary, such as 0.25 or 0.75, are passed.
	return {{Call::kBeginEdit, id}, {Call::kPerformEdit, id, value}, {Call::kEndEdit, id}};
}

/** The calls as one gesture for id, its value compared within tolerance; empty otherwise. */
std::optional<double> gestureValue (const std::vector<Call>& calls, ParamID id)
{
	// Anything other than exactly begin, perform and end for id gives nullopt. The value is left
	// for a tolerance comparison by the caller.
	if (calls.size () != 3 || !(calls[0] == Call {Call::kBeginEdit, id}) || !(calls[2] == Call {Call::kEndEdit, id}) ||
	    calls[1].kind != Call::kPerformEdit || calls[1].id != id)
		return std::nullopt;
	return calls[1].value;
}

std::vector<std::string> zoomTitles ()
{
	// In the order the zoom entries appear in both menus.
	return {"Zoom 50%", "Zoom 75%", "Zoom 100%", "Zoom 125%", "Zoom 150%", "Zoom 200%"};
}

template <class T>
std::vector<T> joined (std::vector<T> a, const std::vector<T>& b)
{
	a.insert (a.end (), b.begin (), b.end ());
	return a;
}

const CPoint kEmptyPanel {90., 225.}; // between the input meter and the Soft Knee button

} // namespace

TEST_F (EditorFixture, ARightClickOpensTheHostsMenuForTheParameterWithTheEditorsEntries)
{
	auto* host = useHostMenus ();
	Editor* e = open ();
	ASSERT_TRUE (e && waitDrawn (*e));
	const CPoint knob = center (layout.find (kPeakCeilingId, "CKnob"));
	setParam (kPeakCeilingId, 0.9);
	handler->clear ();

	rightClick (*e, knob);
	ASSERT_EQ (host->requests.size (), 1u);
	// One menu request per right click. withParameter and the id tell the host which parameter the
	// menu is for.
	EXPECT_TRUE (host->requests[0].withParameter);
	EXPECT_EQ (host->requests[0].id, kPeakCeilingId);
	ASSERT_TRUE (host->lastMenu && host->lastMenu->poppedAt) << "the editor pops the host's menu up";
	// The popup position is in the view's pixels, within 1 pixel of the click.
	EXPECT_NEAR (host->lastMenu->poppedAt->first, knob.x, 1.) << "at the click, in the view's pixels";
	EXPECT_NEAR (host->lastMenu->poppedAt->second, knob.y, 1.);
	EXPECT_EQ (host->lastMenu->titles (),
	           joined<std::string> ({KVTest::TestContextMenu::kHostEntry, "---", "Reset to default", "---"},
	                                zoomTitles ()));
	for (auto& entry : host->lastMenu->entries ())
		EXPECT_EQ ((entry.flags & IContextMenuItem::kIsChecked) != 0, entry.title == "Zoom 100%") << entry.title;
	EXPECT_TRUE (handler->calls ().empty ()) << "the right-click itself turns nothing";

	EXPECT_TRUE (host->lastMenu->choose ("Reset to default"));
	// Reset gives one gesture to 0.5, the default.
	EXPECT_EQ (handler->calls (), gesture (kPeakCeilingId, 0.5)) << "one gesture to -6 dB, the default";
	EXPECT_EQ (controller->getParamNormalized (kPeakCeilingId), 0.5);

	rightClick (*e, kEmptyPanel);
	ASSERT_EQ (host->requests.size (), 2u);
	EXPECT_FALSE (host->requests[1].withParameter) << "away from the controls: no parameter";
	// Away from the controls, the menu has only the host's entry and the zoom entries, with no
	// Reset.
	EXPECT_EQ (host->lastMenu->titles (),
	           joined<std::string> ({KVTest::TestContextMenu::kHostEntry, "---"}, zoomTitles ()));

	const size_t resizes = frame->resizeRequests ().size ();
	EXPECT_TRUE (host->lastMenu->choose ("Zoom 125%"));
	ASSERT_EQ (frame->resizeRequests ().size (), resizes + 1) << "the editor asks the host for a larger window";
	// Zoom 125 % asks for 720 × 1.25 = 900 by 492 × 1.25 = 615.
	EXPECT_EQ (frame->resizeRequests ().back ().getWidth (), std::lround (layout.size.x * 1.25));
	EXPECT_EQ (frame->resizeRequests ().back ().getHeight (), std::lround (layout.size.y * 1.25));

	// The zoom holds for the next editor of this module, and a content scale multiplies it.
	close (*e);
	Editor* next = open ();
	ASSERT_TRUE (next);
	// A new editor of the same module opens at the last zoom. A content scale of 2 on top gives
	// 2.5 times the layout, 1800 × 1230.
	EXPECT_EQ (next->width, std::lround (layout.size.x * 1.25));
	EXPECT_EQ (next->height, std::lround (layout.size.y * 1.25));
	FUnknownPtr<IPlugViewContentScaleSupport> scale (next->view);
	ASSERT_EQ (scale->setContentScaleFactor (2.f), kResultTrue);
	ViewRect size;
	next->view->getSize (&size);
	EXPECT_EQ (size.getWidth (), std::lround (layout.size.x * 2.5));
	EXPECT_EQ (size.getHeight (), std::lround (layout.size.y * 2.5));
	followViewSize (*next);
	ASSERT_TRUE (waitDrawn (*next));
	EXPECT_EQ (settled (*next).countColor (kHostColor), 0);
	// At 2.5 times, the knob's point scales by the same factor, and the request must still name
	// the peak ceiling.
	rightClick (*next, knob * 2.5);
	ASSERT_EQ (host->requests.size (), 3u);
	EXPECT_EQ (host->requests[2].id, kPeakCeilingId) << "clicks find the zoomed controls";
	ASSERT_TRUE (host->lastMenu->poppedAt);
	EXPECT_NEAR (host->lastMenu->poppedAt->first, knob.x * 2.5, 1.5);
	for (auto& entry : host->lastMenu->entries ())
		EXPECT_EQ ((entry.flags & IContextMenuItem::kIsChecked) != 0, entry.title == "Zoom 125%") << entry.title;
}

TEST_F (EditorFixture, WithoutTheHostsMenuTheEditorShowsItsOwnAndItsZoomFillsTheLargerWindow)
{
	Editor* e = open ();
	ASSERT_TRUE (e && waitDrawn (*e));
	const CPoint knob = center (layout.find (kPeakCeilingId, "CKnob"));
	const auto before = display->topLevels ();
	rightClick (*e, knob);
	const xcb_window_t menu = popupWindow (before);
	ASSERT_NE (menu, 0u) << "the editor's own menu opens, and the host's loop runs on meanwhile";
	const CRect at = display->geometry (menu);
	// The menu's top-level window sits on the root at the editor's position plus the click, within
	// 2 pixels.
	EXPECT_NEAR (at.left, e->x + knob.x, 2.) << "at the click";
	EXPECT_NEAR (at.top, e->y + knob.y, 2.);
	frame->runFor (100ms);
	const Image shown = display->screenshot (menu, static_cast<int> (at.getWidth ()), static_cast<int> (at.getHeight ()));
	EXPECT_TRUE (shown.savePng (std::string (KV_ARTIFACTS_DIR) + "/editor_menu.png"));
	EXPECT_GT (shown.countDistinctColors (CRect (0, 0, at.getWidth (), at.getHeight ())), 10) << "entries written";

	// Reset, a separator, then the zoom sizes: the seventh row is 150 %.
	const std::vector<bool> separators {false, true, false, false, false, false, false, false};
	// Row 6 counts from 0: Reset, separator, 50 %, 75 %, 100 %, 125 %, 150 %. Menu pixels are
	// added to the menu's root position.
	const CPoint entry = menuEntryCenter (separators, 6);
	display->moveTo (static_cast<int> (at.left + entry.x), static_cast<int> (at.top + entry.y));
	frame->runFor (60ms);
	const Image highlighted = display->screenshot (menu, static_cast<int> (at.getWidth ()), static_cast<int> (at.getHeight ()));
	EXPECT_TRUE (highlighted.savePng (std::string (KV_ARTIFACTS_DIR) + "/editor_menu_150.png"));
	// A band 16 pixels high around the row's middle must change by more than 50 pixels once the
	// pointer is over it.
	EXPECT_GT (highlighted.countDifferences (shown, CRect (0, entry.y - 8, at.getWidth (), entry.y + 8)), 50)
	    << "the row under the pointer lights up";
	display->press ();
	display->release ();
	ASSERT_TRUE (frame->runUntil ([&] { return !frame->resizeRequests ().empty (); }));
	// 150 % asks for 1080 × 738.
	EXPECT_EQ (frame->resizeRequests ().back ().getWidth (), std::lround (layout.size.x * 1.5));
	EXPECT_EQ (frame->resizeRequests ().back ().getHeight (), std::lround (layout.size.y * 1.5));
	const auto after = display->topLevels ();
	EXPECT_EQ (std::find (after.begin (), after.end (), menu), after.end ()) << "the menu is gone";

	followViewSize (*e);
	ASSERT_TRUE (waitDrawn (*e));
	const Image zoomed = settled (*e);
	EXPECT_TRUE (zoomed.savePng (std::string (KV_ARTIFACTS_DIR) + "/editor_150.png"));
	EXPECT_EQ (zoomed.countColor (kHostColor), 0) << "the editor covers the whole larger window";
	// The knob's layout rectangle scaled by 1.5 must hold more than 400 accent pixels.
	const CRect bigKnob = CRect (layout.find (kPeakCeilingId, "CKnob")).scale (1.5);
	EXPECT_GT (zoomed.countColorIn (bigKnob, kAccent, 8), 400) << "the knob's arc is where the zoomed knob is";

	handler->clear ();
	// A 60-pixel drag at 150 % is 40 layout pixels, so the value goes from 0.5 to 0.5 + 40/200 =
	// 0.7.
	drag (*e, center (layout.find (kGainId, "CKnob")) * 1.5, {CPoint (0, -60)});
	EXPECT_NEAR (lastPerformed (kGainId), 0.5 + 40. / 200., 1e-5) << "60 pixels are 40 units at 150 %";

	// Dismissed without a choice: a click beside it, or Escape.
	for (int way = 0; way < 2; ++way)
	{
		const auto open = display->topLevels ();
		rightClick (*e, kEmptyPanel * 1.5);
		const xcb_window_t again = popupWindow (open);
		ASSERT_NE (again, 0u);
		const size_t resizes = frame->resizeRequests ().size ();
		if (way == 0)
		{
			// 5 pixels in from the editor window's top right corner, inside the editor but off the
			// menu.
			display->moveTo (e->x + e->width - 5, e->y + 5);
			display->press ();
			display->release ();
		}
		else
			display->typeKey (XKB_KEY_Escape);
		EXPECT_TRUE (frame->runUntil ([&] {
			auto now = display->topLevels ();
			return std::find (now.begin (), now.end (), again) == now.end ();
		}));
		// Neither way of dismissing may produce a resize request.
		EXPECT_EQ (frame->resizeRequests ().size (), resizes);
	}
}

TEST_F (EditorFixture, AHostResizingTheWindowGetsTheLayoutsProportionsAndTheEditorFillsIt)
{
	Editor* e = open ();
	ASSERT_TRUE (e && waitDrawn (*e));
	const Image normal = settled (*e);
	EXPECT_EQ (e->view->canResize (), kResultTrue);
	// The worked cases below keep the 720 : 492 proportion. 1000 wide gives 1000 × 492 / 720 =
	// 683. 700 high gives 700 × 720 / 492 = 1024. 900 × 615 already fits. Anything larger is
	// capped at 200 % (1440 × 984), and anything smaller is raised to 50 % (360 × 246).
	ASSERT_EQ (layout.size, CPoint (720, 492)) << "the cases below are worked out for this size";
	struct Case
	{
		ViewRect wish;
		int32 width;
		int32 height;
		const char* what;
	};
	for (const auto& c : {Case {ViewRect (0, 0, 1000, 492), 1000, 683, "wider: the height follows"},
	                      Case {ViewRect (0, 0, 720, 700), 1024, 700, "taller: the width follows"},
	                      Case {ViewRect (0, 0, 900, 615), 900, 615, "in proportion: as it is"},
	                      Case {ViewRect (0, 0, 5000, 5000), 1440, 984, "beyond 200 %"},
	                      Case {ViewRect (0, 0, 100, 40), 360, 246, "below 50 %"}})
	{
		ViewRect r = c.wish;
		EXPECT_EQ (e->view->checkSizeConstraint (&r), kResultTrue) << c.what;
		EXPECT_EQ (r.getWidth (), c.width) << c.what;
		EXPECT_EQ (r.getHeight (), c.height) << c.what;
		// An answer fed back to checkSizeConstraint must come back unchanged.
		ViewRect again = r;
		e->view->checkSizeConstraint (&again);
		EXPECT_EQ (again.getWidth (), r.getWidth ()) << c.what << ": an answer stays as it is";
		EXPECT_EQ (again.getHeight (), r.getHeight ()) << c.what;
	}

	struct Size
	{
		int32 width;
		int32 height;
		double zoom;
		const char* file;
	};
	// 1440 × 984 is zoom 2. 540 × 369 is 720 × 0.75 by 492 × 0.75.
	for (const auto& s : {Size {1440, 984, 2., "editor_onsize_2x.png"}, Size {540, 369, 0.75, "editor_onsize_075.png"}})
	{
		ViewRect r (0, 0, s.width, s.height);
		EXPECT_EQ (e->view->onSize (&r), kResultTrue) << s.file;
		followViewSize (*e);
		EXPECT_EQ (e->width, s.width);
		EXPECT_EQ (e->height, s.height);
		display->sync ();
		frame->runFor (60ms);
		const auto child = display->children (e->parent);
		ASSERT_EQ (child.size (), 1u);
		EXPECT_EQ (display->geometry (child[0]), CRect (0, 0, s.width, s.height)) << s.file;
		ASSERT_TRUE (waitDrawn (*e));
		const Image image = settled (*e);
		EXPECT_TRUE (image.savePng (std::string (KV_ARTIFACTS_DIR) + "/" + s.file));
		EXPECT_EQ (image.countColor (kHostColor), 0) << "no empty margin: " << s.file;
		// Scaled alike in both directions: the knobs' arcs are where the scaled knobs are,
		// and as many more (or fewer) as the area grew.
		CRect knobs;
		for (ParamID id : {kReleaseId, kPeakCeilingId, kGainId})
			knobs.unite (CRect (layout.find (id, "CKnob")).scale (s.zoom));
		const int accent = image.countColor (kAccent, 8);
		EXPECT_GT (image.countColorIn (knobs, kAccent, 8), accent * 9 / 10) << s.file;
		const double ratio = static_cast<double> (accent) / normal.countColor (kAccent, 8);
		// The accent count scales with area: at 0.75 it must be 0.5625 times normal, ±25 %.
		EXPECT_NEAR (ratio, s.zoom * s.zoom, s.zoom * s.zoom * 0.25) << s.file;
	}
}

TEST_F (EditorFixture, ADoubleClickOnAValueDisplayOpensAFieldForATypedValue)
{
	Editor* e = open ();
	ASSERT_TRUE (e && waitDrawn (*e));
	const CRect valueDisplay = layout.find (kPeakCeilingId, "CParamDisplay");
	ASSERT_FALSE (valueDisplay.isEmpty ());
	const Image before = settled (*e);
	handler->clear ();

	doubleClick (*e, center (valueDisplay));
	// The double click must not count as a drag on the knob.
	EXPECT_TRUE (handler->calls ().empty ()) << "the double-click turns no knob";
	ASSERT_TRUE (waitChange (*e, before, valueDisplay)) << "a field opens over the value";
	const Image field = settled (*e);
	EXPECT_TRUE (field.savePng (std::string (KV_ARTIFACTS_DIR) + "/editor_textfield.png"));
	EXPECT_EQ (field.countDifferences (before, valueDisplay, false), 0) << "nothing else changes";

	hostType (*e, "-3");
	EXPECT_TRUE (handler->calls ().empty ()) << "nothing is sent while typing";
	EXPECT_EQ (hostKey (*e, 0, KEY_RETURN), kResultTrue);
	// The peak ceiling values here fit normalized = 1 + dB / 12: −3 dB gives 0.75, −6 dB 0.5, −9
	// dB 0.25, and −1 dB 11/12.
	EXPECT_EQ (handler->calls (), gesture (kPeakCeilingId, 0.75)) << "one gesture ending at -3 dB";
	EXPECT_EQ (controller->getParamNormalized (kPeakCeilingId), 0.75);

	struct Typed
	{
		ParamID id;
		const char* text;
		int16 endKey;
		double expected; // < 0: no edit at all
		const char* what;
	};
	const double kNoEdit = -1.;
	// Each case starts at 0.5 with the handler cleared. A negative expected means the text or key
	// must change nothing.
	for (const auto& t : {Typed {kPeakCeilingId, "-3 dB", KEY_ENTER, 0.75, "with its unit, ended with Enter"},
	                      Typed {kReleaseId, "250 ms", KEY_RETURN, std::log (5.) / std::log (100.), "milliseconds"},
	                      Typed {kGainId, "99", KEY_RETURN, 1., "beyond the range: its end"},
	                      Typed {kGainId, "abc", KEY_RETURN, kNoEdit, "refused text"},
	                      Typed {kGainId, "6", KEY_ESCAPE, kNoEdit, "Escape"}})
	{
		setParam (t.id, 0.5);
		frame->runFor (60ms);
		handler->clear ();
		doubleClick (*e, center (layout.find (t.id, "CParamDisplay")));
		hostType (*e, t.text);
		EXPECT_EQ (hostKey (*e, 0, t.endKey), kResultTrue) << t.what;
		if (t.expected < 0.)
		{
			EXPECT_TRUE (handler->calls ().empty ()) << t.what;
			EXPECT_EQ (controller->getParamNormalized (t.id), 0.5) << t.what;
		}
		else
		{
			const auto value = gestureValue (handler->calls (), t.id);
			ASSERT_TRUE (value) << t.what;
			EXPECT_NEAR (*value, t.expected, 1e-6) << t.what;
		}
		// '7' is only taken while a field is open, so kResultFalse shows that the field closed.
		EXPECT_EQ (hostKey (*e, '7'), kResultFalse) << t.what << ": the field is closed";
	}

	// A click elsewhere applies what was typed.
	setParam (kPeakCeilingId, 0.5);
	handler->clear ();
	doubleClick (*e, center (valueDisplay));
	hostType (*e, "-9");
	// A click on the empty panel applies "-9" as −9 dB, which is 0.25.
	click (*e, kEmptyPanel);
	EXPECT_EQ (handler->calls (), gesture (kPeakCeilingId, 0.25));

	// Typed into the editor's own window (it has the keyboard since the click), through the
	// server's keyboard layout.
	handler->clear ();
	doubleClick (*e, center (valueDisplay));
	// These keys go through the X server as key events, not through onKeyDown, so the server's
	// keyboard mapping decides the characters.
	ASSERT_TRUE (display->typeKey (XKB_KEY_minus));
	ASSERT_TRUE (display->typeKey (XKB_KEY_1));
	ASSERT_TRUE (display->typeKey (XKB_KEY_Return));
	ASSERT_TRUE (frame->runUntil ([&] { return handler->calls ().size () >= 3; }));
	const auto typed = gestureValue (handler->calls (), kPeakCeilingId);
	ASSERT_TRUE (typed);
	EXPECT_NEAR (*typed, 11. / 12., 1e-6) << "-1 dB";
}

TEST_F (EditorFixture, ADoubleClickIsTimedByThePressesNotByWhenTheHostDeliversThem)
{
	Editor* e = open ();
	ASSERT_TRUE (e && waitDrawn (*e));
	moveTo (*e, center (layout.find (kPeakCeilingId, "CParamDisplay")));
	// '7' is taken only by an open field, so it probes whether one is open. If one is, Escape
	// closes it without applying.
	auto fieldOpened = [&] {
		const bool opened = hostKey (*e, '7') == kResultTrue;
		if (opened)
			hostKey (*e, 0, KEY_ESCAPE);
		return opened;
	};
	auto pressAndRelease = [&] {
		display->press ();
		display->release ();
	};
	// A quick pair: its presses less than the double-click time (500 ms) apart by the clock around
	// them (each press waits until the X server has stamped it). On a loaded machine the 30 ms
	// between them may stretch: such a pair, handled and closed as whatever it was, is pressed again.
	auto quickPair = [&] (std::chrono::milliseconds between, const std::function<void ()>& whileWaiting) {
		// Up to 5 attempts. The time from before the first press to after the second press must
		// stay under between + 350 ms, so well under 500 ms. A slower pair is released, followed
		// by 600 ms of loop so it cannot join the next pair, and any field it opened is closed.
		for (int attempt = 0; attempt < 5; ++attempt)
		{
			const auto begin = std::chrono::steady_clock::now ();
			pressAndRelease ();
			whileWaiting ();
			display->press ();
			if (std::chrono::steady_clock::now () - begin < between + 350ms)
			{
				display->release ();
				return true;
			}
			display->release ();
			frame->runFor (600ms);
			fieldOpened ();
		}
		return false;
	};
	// The second press of a quick pair waits while the host is busy.
	ASSERT_TRUE (quickPair (30ms, [&] { frame->runFor (30ms); }));
	// The presses wait unhandled for 800 ms. The editor must still judge them by when they were
	// pressed.
	std::this_thread::sleep_for (800ms);
	frame->runFor (60ms);
	EXPECT_TRUE (fieldOpened ()) << "pressed 30 ms apart, handled 800 ms apart: a double-click";
	// A slow pair that the busy host delivers at once.
	pressAndRelease ();
	// The loop does not run during the sleep, so both clicks are handled together although pressed
	// 800 ms apart.
	std::this_thread::sleep_for (800ms);
	pressAndRelease ();
	frame->runFor (60ms);
	EXPECT_FALSE (fieldOpened ()) << "pressed 800 ms apart, handled together: two clicks";
	// And as usual: a quick pair handled at once.
	frame->runFor (600ms);
	ASSERT_TRUE (quickPair (0ms, [] {}));
	frame->runFor (60ms);
	EXPECT_TRUE (fieldOpened ());
}

TEST_F (EditorFixture, UpAndDownStepTheClickedControlAndEveryOtherKeyStaysTheHosts)
{
	Editor* e = open ();
	ASSERT_TRUE (e && waitDrawn (*e));
	// Before any click, no control takes the keys, and Up goes back to the host.
	EXPECT_EQ (hostKey (*e, 0, KEY_UP), kResultFalse) << "before a click no control has the keys";

	click (*e, center (layout.find (kGainId, "CKnob")));
	handler->clear ();
	EXPECT_EQ (hostKey (*e, 0, KEY_UP), kResultTrue);
	auto step = gestureValue (handler->calls (), kGainId);
	ASSERT_TRUE (step);
	// Up from 0.5 is a 1 % step, giving 0.51. Shift and Down is a 0.1 % step back, giving 0.509.
	EXPECT_NEAR (*step, 0.51, 1e-6) << "1 % up";
	handler->clear ();
	EXPECT_EQ (hostKey (*e, 0, KEY_DOWN, kShiftKey), kResultTrue);
	step = gestureValue (handler->calls (), kGainId);
	ASSERT_TRUE (step);
	EXPECT_NEAR (*step, 0.509, 1e-6) << "0.1 % down with Shift";

	handler->clear ();
	EXPECT_EQ (hostKey (*e, ' ', KEY_SPACE), kResultFalse) << "the space bar stays the host's";
	EXPECT_EQ (hostKey (*e, 'a'), kResultFalse);
	EXPECT_EQ (hostKey (*e, 0, KEY_RETURN), kResultFalse);
	EXPECT_EQ (hostKey (*e, 0, KEY_UP, kCommandKey), kResultFalse) << "Ctrl+Up is a shortcut";
	EXPECT_TRUE (handler->calls ().empty ());

	// A two-state parameter: one step each way.
	click (*e, center (layout.find (kBypassId, "COnOffButton")));
	ASSERT_EQ (controller->getParamNormalized (kBypassId), 1.);
	handler->clear ();
	EXPECT_EQ (hostKey (*e, 0, KEY_DOWN), kResultTrue);
	EXPECT_EQ (handler->calls (), gesture (kBypassId, 0.));
	handler->clear ();
	EXPECT_EQ (hostKey (*e, 0, KEY_DOWN), kResultTrue);
	EXPECT_TRUE (handler->calls ().empty ()) << "already off";

	// The window's own keys: the click gave it the keyboard. Up turns the knob; the space
	// bar goes on to the host's window.
	click (*e, center (layout.find (kGainId, "CKnob")));
	const double gain = controller->getParamNormalized (kGainId);
	handler->clear ();
	// watchKeys records key presses that reach the parent. The first takeKeyPresses drops any
	// recorded earlier.
	display->watchKeys (e->parent);
	display->takeKeyPresses ();
	ASSERT_TRUE (display->typeKey (XKB_KEY_Up));
	ASSERT_TRUE (frame->runUntil ([&] { return handler->calls ().size () >= 3; }));
	EXPECT_NEAR (lastPerformed (kGainId), gain + 0.01, 1e-6);
	ASSERT_TRUE (display->typeKey (XKB_KEY_space));
	std::vector<xcb_key_press_event_t> passedOn;
	EXPECT_TRUE (frame->runUntil ([&] {
		for (auto& k : display->takeKeyPresses ())
			passedOn.push_back (k);
		return !passedOn.empty ();
	}, 3s)) << "the host's window gets the space bar";
	// Only the Up key's three calls are there, so the space produced no edit.
	EXPECT_EQ (handler->calls ().size (), 3u);

	click (*e, kEmptyPanel);
	EXPECT_EQ (hostKey (*e, 0, KEY_UP), kResultFalse) << "a click on the panel takes the keys from the knob";
}

TEST_F (EditorFixture, AfterAGestureTheKnobShowsTheValueThatTheHostKept)
{
	Editor* e = open ();
	ASSERT_TRUE (e && waitDrawn (*e));
	const CRect knob = layout.find (kReleaseId, "CKnob");
	const CRect valueDisplay = layout.find (kReleaseId, "CParamDisplay");
	const Image before = settled (*e);
	// Automation in play mode: the host puts its value back for every edit.
	const ParamValue kept = controller->getParamNormalized (kReleaseId);
	// For every performEdit on release, the host puts the old value back on the controller, inside
	// the handler call.
	handler->setReaction ([this, kept] (const Call& c) {
		if (c.kind == Call::kPerformEdit && c.id == kReleaseId)
			controller->setParamNormalized (kReleaseId, kept);
	});

	moveTo (*e, center (knob));
	display->press ();
	frame->runFor (30ms);
	moveTo (*e, center (knob) + CPoint (0, -40));
	const Image held = settled (*e);
	EXPECT_GT (held.countDifferences (before, knob), 0) << "held, the knob follows the mouse";
	display->release ();
	frame->runFor (50ms);
	// Cleared before anything else runs, since the reaction captures this.
	handler->setReaction ({});

	EXPECT_GT (lastPerformed (kReleaseId), kept) << "the edits reached the host";
	EXPECT_EQ (controller->getParamNormalized (kReleaseId), kept);
	const Image after = settled (*e);
	// After the release, the knob and its display must show the kept value, not the last value
	// dragged to.
	EXPECT_EQ (after.countDifferences (before, knob), 0) << "let go, it shows the value that the host kept";
	EXPECT_EQ (after.countDifferences (before, valueDisplay), 0) << "as its display does";
}

TEST_F (EditorFixture, TypedKeysFollowTheServersKeyboardLayout)
{
	Editor* e = open ();
	ASSERT_TRUE (e && waitDrawn (*e));
	// On a German keyboard the minus sign is on the key that types '/' on a US one; the
	// layout changes while the editor is open.
	constexpr xcb_keycode_t kSlashKeyOfUS = 61;
	ASSERT_TRUE (display->setLayout ("de")) << "setxkbmap (x11-xkb-utils) on the test's server";
	struct BackToUS
	{
		KVTest::X11Display& display;
		// Restores the US layout when the test ends, also when an ASSERT returns early.
		~BackToUS () { display.setLayout ("us"); }
	} backToUS {*display};
	frame->runFor (100ms);
	handler->clear ();
	doubleClick (*e, center (layout.find (kPeakCeilingId, "CParamDisplay")));
	// With the German layout, this key types the minus sign, so "-3" reads as −3 dB, which is
	// 0.75.
	display->typeKeycode (kSlashKeyOfUS);
	ASSERT_TRUE (display->typeKey (XKB_KEY_3));
	ASSERT_TRUE (display->typeKey (XKB_KEY_Return));
	ASSERT_TRUE (frame->runUntil ([&] { return handler->calls ().size () >= 3; })) << "the text was read as a value";
	const auto typed = gestureValue (handler->calls (), kPeakCeilingId);
	ASSERT_TRUE (typed);
	EXPECT_NEAR (*typed, 0.75, 1e-6) << "-3 dB: the key typed a minus sign";
}

//------------------------------------------------------------------------
// A host like the DAWs': it gives its window any shape without asking, answers a request for a
// smaller window only later (or not at all), keeps the keyboard focus on a window of its own and
// forwards only some keys.
namespace {

/** The picture is the same in two frames a few redraws apart. */
bool isSteady (KVTest::TestPlugFrame& frame, const std::function<Image ()>& shot)
{
	// Two shots 300 ms apart must be identical, showing that redraws do not make the picture
	// flicker.
	const Image first = shot ();
	frame.runFor (300ms);
	const Image second = shot ();
	return second.countDifferences (first, CRect (0, 0, first.width, first.height)) == 0;
}

} // namespace

TEST_F (EditorFixture, AWindowOfAnyShapeShowsTheWholeLayoutAtTheLargestZoomThatFitsAndStaysSteady)
{
	Editor* e = open ();
	ASSERT_TRUE (e && waitDrawn (*e));
	const Image normal = settled (*e);
	const int normalAccent = normal.countColor (kAccent, 8);
	using Shape = EditorLayout::Shape;
	for (const auto& s : {Shape {1.5625, 1., "wider: a strip at the right"}, Shape {1., 1.5, "taller: a strip below"},
	                      Shape {1.25, 1.24, "close to the proportions"}, Shape {0.9, 1.4, "narrower than it was"},
	                      Shape {2.4, 2.2, "beyond 200 %"}, Shape {1.2, 1.3, "smaller again"}})
	{
		// Each shape is given as multiples of the layout size, and sizeOf turns it into pixels.
		const auto width = static_cast<int32> (layout.sizeOf (s).x);
		const auto height = static_cast<int32> (layout.sizeOf (s).y);
		const size_t requests = frame->resizeRequests ().size ();
		// The host's window first, then the news: as a window dragged by its corner.
		e->width = width;
		e->height = height;
		// The parent is resized first and onSize comes after, as a window dragged by its corner.
		// The editor must take the size as it is and answer with no resize request.
		display->resize (e->parent, width, height);
		ViewRect r (0, 0, width, height);
		EXPECT_EQ (e->view->onSize (&r), kResultTrue) << s.what;
		ViewRect now;
		e->view->getSize (&now);
		EXPECT_EQ (now.getWidth (), width) << s.what << ": the size is taken as it is";
		EXPECT_EQ (now.getHeight (), height) << s.what;
		frame->runFor (100ms);
		EXPECT_EQ (frame->resizeRequests ().size (), requests) << s.what << ": no request in answer";
		const auto child = display->children (e->parent);
		ASSERT_EQ (child.size (), 1u);
		EXPECT_EQ (display->geometry (child[0]), CRect (0, 0, width, height)) << s.what;

		const Image image = settled (*e);
		EXPECT_TRUE (isSteady (*frame, [&] { return shot (*e); })) << s.what;
		// fittingZoom is the largest zoom at which the whole layout fits this window.
		expectLayoutShown (image, layout.fittingZoom (width, height), normalAccent, s.what);
	}
	EXPECT_TRUE (settled (*e).savePng (std::string (KV_ARTIFACTS_DIR) + "/editor_any_shape.png"));
}

TEST_F (EditorFixture, EveryZoomFromTheMenuReachesTheHostEitherWayAlsoInARebuiltEditor)
{
	auto* host = useHostMenus ();
	for (int round = 0; round < 2; ++round)
	{
		Editor* e = open ();
		ASSERT_TRUE (e && waitDrawn (*e));
		for (double zoom : {2., 0.5, 1.5, 0.75, 1.25, 1.})
		{
			char title[32];
			std::snprintf (title, sizeof (title), "Zoom %d%%", static_cast<int> (std::lround (zoom * 100.)));
			// The point is scaled by the current width over the layout width, so the click lands
			// on the same empty spot at any zoom.
			rightClick (*e, kEmptyPanel * (static_cast<double> (e->width) / layout.size.x));
			ASSERT_TRUE (host->lastMenu);
			const size_t requests = frame->resizeRequests ().size ();
			EXPECT_TRUE (host->lastMenu->choose (title)) << title;
			ASSERT_EQ (frame->resizeRequests ().size (), requests + 1) << title;
			EXPECT_EQ (frame->resizeRequests ().back ().getWidth (), std::lround (layout.size.x * zoom)) << title;
			followViewSize (*e);
			EXPECT_EQ (e->width, std::lround (layout.size.x * zoom)) << title << " (round " << round << ")";
			rightClick (*e, kEmptyPanel * zoom);
			for (auto& entry : host->lastMenu->entries ())
				EXPECT_EQ ((entry.flags & IContextMenuItem::kIsChecked) != 0, entry.title == title) << title;
		}
		// The host shrank as asked for the last, smaller zoom: a size that its user drags the
		// window to later, between the two, is the user's and taken as it is.
		frame->runFor (200ms);
		// 720 × 1.1 = 792 by 492 × 1.2 = 590.4, rounded to 590, a shape no zoom gives.
		e->width = static_cast<int> (std::lround (layout.size.x * 1.1));
		e->height = static_cast<int> (std::lround (layout.size.y * 1.2));
		display->resize (e->parent, e->width, e->height);
		ViewRect dragged (0, 0, e->width, e->height);
		EXPECT_EQ (e->view->onSize (&dragged), kResultTrue);
		ViewRect said;
		e->view->getSize (&said);
		EXPECT_EQ (CPoint (said.getWidth (), said.getHeight ()), CPoint (e->width, e->height))
		    << "a drag after the zoom (round " << round << ")";

		// A host that confirms the smaller size but then answers with the window it kept: the
		// editor shows the zoom asked for in it, keeps saying the smaller size, asks the host's
		// top-level window once to shrink to it, and the menu ticks the zoom shown.
		const ViewRect kept (0, 0, e->width, e->height);
		rightClick (*e, kEmptyPanel);
		EXPECT_TRUE (host->lastMenu->choose ("Zoom 75%"));
		const size_t requests = frame->resizeRequests ().size ();
		ViewRect old = kept;
		// The host confirms the old, larger size twice. getSize must keep 540 × 369 (75 %), and
		// the host's top-level window must shrink to it with no further resize request.
		EXPECT_EQ (e->view->onSize (&old), kResultTrue);
		EXPECT_EQ (e->view->onSize (&old), kResultTrue) << "said twice, asked once";
		ViewRect now;
		e->view->getSize (&now);
		const CRect asked (0, 0, std::lround (layout.size.x * 0.75), std::lround (layout.size.y * 0.75));
		EXPECT_EQ (CRect (0, 0, now.getWidth (), now.getHeight ()), asked);
		ASSERT_TRUE (frame->runUntil ([&] { return display->geometry (e->parent).getSize () == asked.getSize (); }))
		    << "the host's window shrinks";
		EXPECT_EQ (frame->resizeRequests ().size (), requests) << "the editor asked the host nothing more";
		rightClick (*e, kEmptyPanel * 0.75);
		for (auto& entry : host->lastMenu->entries ())
			EXPECT_EQ ((entry.flags & IContextMenuItem::kIsChecked) != 0, entry.title == "Zoom 75%") << entry.title;
		// Closed and opened again: round two does the same.
		close (*e);
	}
}

TEST_F (EditorFixture, TheEditorsOwnMenuIsDrawnAtTheEditorsZoom)
{
	Editor* e = open ();
	ASSERT_TRUE (e && waitDrawn (*e));
	// Opens the editor's own menu at the given zoom, reads its geometry, and dismisses it with
	// Escape. An empty rectangle means no menu appeared.
	auto menuSize = [&] (double zoom) {
		const auto before = display->topLevels ();
		rightClick (*e, kEmptyPanel * zoom);
		const xcb_window_t menu = popupWindow (before);
		const CRect at = menu ? display->geometry (menu) : CRect ();
		display->typeKey (XKB_KEY_Escape);
		frame->runFor (100ms);
		return at;
	};
	const CRect normal = menuSize (1.);
	ASSERT_FALSE (normal.isEmpty ());
	ViewRect twice (0, 0, static_cast<int32> (layout.size.x * 2), static_cast<int32> (layout.size.y * 2));
	ASSERT_EQ (e->view->onSize (&twice), kResultTrue);
	followViewSize (*e);
	ASSERT_TRUE (waitDrawn (*e));
	const CRect zoomed = menuSize (2.);
	// At twice the size, each side of the menu must double, within 2 pixels.
	EXPECT_NEAR (zoomed.getWidth (), normal.getWidth () * 2., 2.);
	EXPECT_NEAR (zoomed.getHeight (), normal.getHeight () * 2., 2.);
}

//------------------------------------------------------------------------
namespace {

/** A host with GTK's resizable plug-in windows: a top-level window with a bar above the
    editor's area. A resize request is confirmed to the view at once and the window laid out
    later, the area's old size reported first. Whenever the top-level window has changed size,
    the host lays it out again and gives the view the area's size, unless getSize says that
    already. How far the window shrinks is the host's: */
class GtkLikePlugFrame : public KVTest::TestPlugFrame
{
public:
	enum class Shrinks
	{
		/** Never by itself: it only grows to what getSize says, which is also its least size
		    (a window made smaller than that by anyone else grows back). */
		never,
		/** As asked, but not below the editor's size at opening (Ardour 7.3). */
		toTheOpeningSize,
	};
	// The height of the host's bar above the editor's area, in pixels. The top-level window is
	// always this much taller than the area.
	static constexpr int kBar = 30;

	GtkLikePlugFrame (KVTest::X11Display& display, Shrinks shrinks) : display (display), shrinks (shrinks) {}

	/** The view shown in the area below the bar of the top-level window. */
	void show (IPlugView* v, xcb_window_t topLevel, xcb_window_t editorArea)
	{
		// The opening size is taken from the view here, so show must run before the view's size
		// changes. watchSize reports configure events of the top-level window to takeConfigured.
		view = v;
		top = topLevel;
		area = editorArea;
		view->getSize (&openingSize);
		display.watchSize (top);
	}

	tresult PLUGIN_API resizeView (IPlugView* v, ViewRect* newSize) override
	{
		if (!v || !newSize)
			return kInvalidArgument;
		// canResize is asked first. The request is only stored, and the layout follows in
		// afterRound. The base class records the request in resizeRequests and answers.
		v->canResize ();
		// A later request before the next layout overwrites the earlier one, so only the last one
		// is laid out.
		requested = *newSize;
		layoutPending = true;
		return TestPlugFrame::resizeView (v, newSize);
	}

protected:
	void afterRound () override
	{
		// Any configure event of the top-level window also makes a layout pending. At most one
		// layout happens per round.
		for (xcb_window_t w : display.takeConfigured ())
			layoutPending = layoutPending || w == top;
		if (layoutPending && view)
		{
			layoutPending = false;
			layOut ();
		}
	}

private:
	void layOut ()
	{
		if (requested)
		{
			const CPoint before = display.geometry (top).getSize ();
			// The area's old size is told before the window is resized. With Shrinks::never, each
			// side keeps the larger of wanted and current: a request for 360 × 246 in a 720 × 522
			// window gives wanted 360 × 276, which becomes 720 × 522, so nothing is resized.
			tell (CPoint (before.x, before.y - kBar)); // the old allocation first
			const CPoint now = display.geometry (top).getSize ();
			CPoint wanted (requested->getWidth (), requested->getHeight () + kBar);
			if (shrinks == Shrinks::never)
				wanted = CPoint (std::max (wanted.x, now.x), std::max (wanted.y, now.y));
			requested.reset ();
			if (wanted != now)
				display.resize (top, static_cast<int> (wanted.x), static_cast<int> (wanted.y));
		}
		// The window's least size is the opening size, or with Shrinks::never the view's current
		// size. A window smaller than that is grown back: with the opening size 720 × 492, a 390 ×
		// 276 window becomes 720 × 522 and the area 720 × 492.
		ViewRect least = openingSize;
		if (shrinks == Shrinks::never)
			view->getSize (&least);
		CPoint window = display.geometry (top).getSize ();
		window = CPoint (std::max<double> (window.x, least.getWidth ()), std::max<double> (window.y, least.getHeight () + kBar));
		if (window != display.geometry (top).getSize ())
			display.resize (top, static_cast<int> (window.x), static_cast<int> (window.y));
		display.resize (area, static_cast<int> (window.x), static_cast<int> (window.y) - kBar);
		tell (CPoint (window.x, window.y - kBar));
	}
	void tell (CPoint size)
	{
		ViewRect said;
		view->getSize (&said);
		// The view's answer to onSize is ignored. A size that getSize already reports is not sent
		// again.
		if (said.getWidth () == size.x && said.getHeight () == size.y)
			return;
		view->canResize ();
		ViewRect given (0, 0, static_cast<int32> (size.x), static_cast<int32> (size.y));
		view->onSize (&given);
	}

	KVTest::X11Display& display;
	Shrinks shrinks;
	IPlugView* view {nullptr};
	xcb_window_t top {0};
	xcb_window_t area {0};
	ViewRect openingSize;
	std::optional<ViewRect> requested;
	bool layoutPending {false};
};

class GtkLikeHost : public EditorFixture
{
protected:
	static constexpr int kBar = GtkLikePlugFrame::kBar;

	void TearDown () override
	{
		// The base closes the editors and their areas first. Then the top-level windows go.
		EditorFixture::TearDown ();
		for (auto w : tops)
			display->destroyWindow (w);
	}

	void useHost (GtkLikePlugFrame::Shrinks shrinks)
	{
		// The host's IPtr keeps its own reference, and the fixture's frame is replaced with it.
		// This has to happen before an editor opens, since open and openInHostWindow set frame on
		// the view.
		host = owned (new GtkLikePlugFrame (*display, shrinks));
		frame = host.get ();
	}

	/** The editor in a new host window: the top-level window, the editor's area below its bar. */
	Editor* openInHostWindow ()
	{
		Editor e;
		e.view = owned (controller->createView ("editor"));
		if (!e.view)
			return nullptr;
		ViewRect size;
		e.view->getSize (&size);
		// The area sits kBar below the top-level window's origin, so pointer positions get kBar
		// added.
		e.y = kBar;
		e.width = size.getWidth ();
		e.height = size.getHeight ();
		tops.push_back (display->createWindow (0, 0, e.width, e.height + kBar, 0x3050a0));
		e.parent = display->createChildWindow (tops.back (), 0, kBar, e.width, e.height, kHostColor);
		// show comes before attached, so the host reads the view's opening size before anything
		// can change it.
		host->show (e.view, tops.back (), e.parent);
		e.view->setFrame (frame);
		EXPECT_EQ (e.view->attached (reinterpret_cast<void*> (static_cast<uintptr_t> (e.parent)),
		                             kPlatformTypeX11EmbedWindowID),
		           kResultOk);
		editors.push_back (e);
		return &editors.back ();
	}

	/** Runs the host's loop until the editor's area has this size and getSize says 'said'. */
	bool settlesAt (Editor& e, CPoint size, CPoint said)
	{
		// Waits up to 5 s for both the area's size and getSize. Whether or not that happens, width
		// and height are set to the area's real size, so later shots fit the window.
		auto areaSize = [&] { return display->geometry (e.parent).getSize (); };
		const bool settled = frame->runUntil ([&] {
			ViewRect r;
			e.view->getSize (&r);
			return areaSize () == size && CPoint (r.getWidth (), r.getHeight ()) == said;
		}, 5s);
		e.width = static_cast<int> (areaSize ().x);
		e.height = static_cast<int> (areaSize ().y);
		return settled;
	}
	bool settlesAt (Editor& e, CPoint size) { return settlesAt (e, size, size); }

	/** Chooses the zoom from the host's menu; the size that the editor asks for. */
	CPoint chooseZoom (Editor& e, KVTest::ContextMenuHandler& menus, double zoom)
	{
		rightClick (e, kEmptyPanel * (static_cast<double> (e.width) / layout.size.x));
		EXPECT_TRUE (menus.lastMenu && menus.lastMenu->choose (zoomTitle (zoom)));
		const double width = std::lround (layout.size.x * zoom);
		// The height follows from the rounded width: at 75 % the width is 540, and 540 × 492 / 720
		// = 369.
		return CPoint (width, std::lround (width * layout.size.y / layout.size.x));
	}
	static std::string zoomTitle (double zoom)
	{
		// For example, 0.75 gives "Zoom 75%", the entry title in the menu.
		return "Zoom " + std::to_string (std::lround (zoom * 100.)) + "%";
	}

	/** The editor shows the layout at this zoom in the window's top left corner, the rest of
	    the window in the layout's background, and the menu ticks it. */
	void expectZoomShown (Editor& e, KVTest::ContextMenuHandler& menus, double zoom, int normalAccent,
	                      const std::string& what)
	{
		const Image image = settled (e);
		EXPECT_TRUE (isSteady (*frame, [&] { return shot (e); })) << what;
		// The thin arcs at 50 % lose a little more.
		expectLayoutShown (image, zoom, normalAccent, what, 0.35);
		rightClick (e, kEmptyPanel * zoom);
		for (auto& entry : menus.lastMenu->entries ())
			EXPECT_EQ ((entry.flags & IContextMenuItem::kIsChecked) != 0, entry.title == zoomTitle (zoom)) << what;
	}

	IPtr<GtkLikePlugFrame> host;
	std::vector<xcb_window_t> tops;
};

} // namespace

TEST_F (GtkLikeHost, EveryZoomSticksInAWindowThatNeverShrinksByItselfAfterDragsAndInARebuiltEditor)
{
	useHost (GtkLikePlugFrame::Shrinks::never);
	auto* menus = useHostMenus ();
	// Taken at 100 % in the first round only, and used by both rounds.
	int normalAccent = 0;
	for (int round = 0; round < 2; ++round)
	{
		Editor* e = openInHostWindow ();
		ASSERT_TRUE (e && waitDrawn (*e));
		if (round == 0)
			normalAccent = settled (*e).countColor (kAccent, 8);
		for (double zoom : {2., 0.5, 1.5, 0.75, 1.25, 1.})
		{
			const std::string what = zoomTitle (zoom) + " (round " + std::to_string (round) + ")";
			const CPoint asked = chooseZoom (*e, *menus, zoom);
			ASSERT_TRUE (settlesAt (*e, asked)) << what << ": the window's area is " << e->width << "x" << e->height;
			expectZoomShown (*e, *menus, zoom, normalAccent, what);
		}

		// The user drags the window larger (not within a tenth of a second of the menu): each
		// shape is taken as it is and stays, steady.
		frame->runFor (200ms);
		const size_t requests = frame->resizeRequests ().size ();
		// Larger than the layout at 100 % either way, one nearly in its proportions, one not.
		const int layoutWidth = static_cast<int> (layout.size.x);
		const int layoutHeight = static_cast<int> (layout.size.y);
		// Drags to 780 × 600 and 1000 × 620. The top-level window gets kBar more in height, and
		// the area must follow with no request.
		for (auto [width, height] : {std::pair {layoutWidth + 60, layoutHeight + 108},
		                             std::pair {layoutWidth + 280, layoutHeight + 128}})
		{
			display->resize (tops.back (), width, height + kBar); // as a window manager does
			ASSERT_TRUE (settlesAt (*e, CPoint (width, height))) << width << "x" << height;
			EXPECT_EQ (settled (*e).countColor (kHostColor), 0) << width << "x" << height;
			EXPECT_TRUE (isSteady (*frame, [&] { return shot (*e); })) << width << "x" << height;
			EXPECT_EQ (display->geometry (tops.back ()).getSize (), CPoint (width, height + kBar));
		}
		EXPECT_EQ (frame->resizeRequests ().size (), requests) << "no request in answer to a drag";
		// A smaller zoom after that still reaches the window.
		EXPECT_TRUE (settlesAt (*e, chooseZoom (*e, *menus, 0.75))) << "the area is " << e->width << "x" << e->height;
		// Closed and opened again (a host's generic view and back): round two does the same.
		close (*e);
	}
}

TEST_F (GtkLikeHost, InAWindowThatShrinksOnlyToItsOpeningSizeSmallerZoomsShowAtTheTopLeft)
{
	useHost (GtkLikePlugFrame::Shrinks::toTheOpeningSize);
	auto* menus = useHostMenus ();
	int normalAccent = 0;
	for (double opening : {1., 0.5})
	{
		Editor* e = openInHostWindow ();
		ASSERT_TRUE (e && waitDrawn (*e));
		if (opening == 1.)
			normalAccent = settled (*e).countColor (kAccent, 8);
		const CPoint openingSize (e->width, e->height);
		for (double zoom : {2., 0.5, 1.5, 0.75, 1.25, 1., 0.5})
		{
			const std::string what = zoomTitle (zoom) + " (opened at " + zoomTitle (opening) + ")";
			const CPoint asked = chooseZoom (*e, *menus, zoom);
			// This host never goes below the opening size, so the area is the larger of asked and
			// opening size on each side, while getSize must still say asked.
			const CPoint window (std::max (asked.x, openingSize.x), std::max (asked.y, openingSize.y));
			ASSERT_TRUE (settlesAt (*e, window, asked)) << what << ": the window's area is " << e->width << "x" << e->height;
			expectZoomShown (*e, *menus, zoom, normalAccent, what);
		}
		if (opening == 1.)
		{
			EXPECT_TRUE (settled (*e).savePng (std::string (KV_ARTIFACTS_DIR) + "/editor_50_in_larger_window.png"));
		}
		// A window that the user makes larger after that is the user's: the editor fills it.
		const CPoint dragged (layout.size.x + 60, layout.size.y + 108);
		// Drags to 780 × 600. A larger window set by the user must be filled, with getSize saying
		// the same size.
		display->resize (tops.back (), static_cast<int> (dragged.x), static_cast<int> (dragged.y) + kBar);
		EXPECT_TRUE (settlesAt (*e, dragged)) << "the area is " << e->width << "x" << e->height;
		close (*e); // and opened again at the last zoom, 50 %
	}
}

//------------------------------------------------------------------------
/** The host keeps the X keyboard focus on a window of its own, whatever the editor does, and
    forwards nothing of what arrives there. */
class FocusKeepingHost : public EditorFixture
{
protected:
	void SetUp () override
	{
		EditorFixture::SetUp ();
		// A fatal failure in the base SetUp returns early, leaving hostFocus 0, and TearDown then
		// destroys nothing.
		if (HasFatalFailure ())
			return;
		hostFocus = display->createWindow (1200, 1000, 40, 40, 0x00ff00);
		display->watchKeys (hostFocus);
		display->setFocus (hostFocus);
	}
	void TearDown () override
	{
		EditorFixture::TearDown ();
		if (hostFocus)
			display->destroyWindow (hostFocus);
	}
	/** A click as such a host lets it happen: the focus goes straight back to the host. */
	void hostClick (const Editor& e, CPoint p, bool twice = false)
	{
		twice ? doubleClick (e, p) : click (e, p);
		display->setFocus (hostFocus);
		frame->runFor (30ms);
	}
	/** The keys that reached the host's window since the last look. */
	size_t hostKeys ()
	{
		// Runs the loop for 60 ms first, so key presses in flight are counted, then empties the
		// record.
		frame->runFor (60ms);
		return display->takeKeyPresses ().size ();
	}
	bool type (std::initializer_list<xcb_keysym_t> keys)
	{
		// Stops at the first key that cannot be typed and answers false.
		for (auto k : keys)
			if (!display->typeKey (k))
				return false;
		frame->runFor (60ms);
		return true;
	}
	xcb_window_t hostFocus {0};
};

TEST_F (FocusKeepingHost, AnOpenTextFieldGetsEveryKeyAndTheHostGetsThemBackWhenItCloses)
{
	Editor* e = open ();
	ASSERT_TRUE (e && waitDrawn (*e));
	const CPoint value = center (layout.find (kPeakCeilingId, "CParamDisplay"));
	const Image before = settled (*e);
	hostKeys ();
	// Five rounds of opening the field and dropping "999" with Escape. While the field is open no
	// key may reach the host's window, and once it is closed the next key must.
	for (int i = 0; i < 5; ++i)
	{
		handler->clear ();
		hostClick (*e, value, true);
		ASSERT_TRUE (type ({XKB_KEY_9, XKB_KEY_9, XKB_KEY_9, XKB_KEY_Escape})) << i;
		EXPECT_EQ (hostKeys (), 0u) << i << ": no key for the host while the field is open";
		EXPECT_TRUE (handler->calls ().empty ()) << i << ": Escape dropped the text";
		EXPECT_EQ (settled (*e).countDifferences (before, CRect (0, 0, e->width, e->height)), 0) << i << ": closed";
		ASSERT_TRUE (type ({XKB_KEY_7}));
		EXPECT_EQ (hostKeys (), 1u) << i << ": closed, the keys are the host's again";
	}
	hostClick (*e, value, true);
	ASSERT_TRUE (type ({XKB_KEY_minus, XKB_KEY_3, XKB_KEY_Return}));
	EXPECT_EQ (hostKeys (), 0u);
	EXPECT_EQ (handler->calls (), gesture (kPeakCeilingId, 0.75)) << "Enter applies -3 dB";

	// A click into the host's window applies the text and gives the keys back.
	handler->clear ();
	hostClick (*e, value, true);
	ASSERT_TRUE (type ({XKB_KEY_minus, XKB_KEY_9}));
	// A click into the host's focus window must apply the typed −9 dB, 0.25, and give the keyboard
	// back.
	display->moveTo (1210, 1010);
	display->press ();
	display->release ();
	frame->runFor (60ms);
	EXPECT_EQ (handler->calls (), gesture (kPeakCeilingId, 0.25));
	ASSERT_TRUE (type ({XKB_KEY_7}));
	EXPECT_EQ (hostKeys (), 1u);

	// The editor closed with its field open leaves the keyboard to the host.
	hostClick (*e, value, true);
	ASSERT_TRUE (type ({XKB_KEY_1}));
	// The editor closes while its field is open. With focus back on the host's window, the next
	// key must reach the host.
	close (*e);
	display->setFocus (hostFocus);
	ASSERT_TRUE (type ({XKB_KEY_7}));
	EXPECT_EQ (hostKeys (), 1u);
}
