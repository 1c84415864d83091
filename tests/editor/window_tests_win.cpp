// The built Windows bundle's editor in a real window (under Wine with an X server in this
// project's tests): the test loads the bundle through kvhost, gives the editor a top-level
// window as its parent, looks at the window's pixels and sends it mouse messages.
#include "contextmenuhost.h"
#include "layout.h"
#include "pluginhost.h"
#include "win32support.h"

#include "plugfixture.h"
#include "plugaboutcontroller.h"
#include "plugcontroller.h"
#include "plugparamids.h"

#include "base/source/fobject.h"
#include "pluginterfaces/base/keycodes.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "vstgui/lib/controls/ctextlabel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace std::chrono_literals;
using KVTest::EditorLayout;
using KVTest::HostWindow;
using KVTest::Image;
using VSTGUI::CPoint;
using VSTGUI::CRect;

namespace {

// The text the about label must hold after the first click on the about button. aboutText returns
// "" before that click and again after the second one.
constexpr const char* kAboutText = "2.0.0, VST3 x86_64-win";
constexpr uint32_t kAccent = 0x35c2d6; // the knobs' value arc in plug.uidesc
constexpr uint32_t kText = 0xe8eaed;   // the value displays' text colour in plug.uidesc
constexpr uint32_t kButtonText = 0xa9afb7; // a switch's caption while off (resource/drawresources.cpp)
// Any pixel of this colour in a screenshot is a part of the host window that the editor's child
// window leaves uncovered, so the tests expect a count of zero.
constexpr uint32_t kHostColor = 0xff00ff; // what the host window shows where nothing covers it
constexpr uint32_t kPanelColor = 0x24272c; // the layout's background in plug.uidesc

/** The host's plug frame: it takes resize requests and confirms them to the view. */
class PlugFrame : public FObject, public IPlugFrame
{
public:
	// Every accepted request is stored before it is confirmed through onSize. Tests can then count
	// the requests and read the last requested size, while the view still receives the
	// confirmation a real host would send. A null view or rect is refused with kInvalidArgument
	// and is not stored.
	tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* r) override
	{
		if (!view || !r)
			return kInvalidArgument;
		resizes.push_back (*r);
		view->onSize (r);
		return kResultTrue;
	}
	// One entry per accepted resize request, kept in order. A new frame is made with each fixture,
	// so a test that expects no request can check that this list is empty.
	std::vector<ViewRect> resizes;
	OBJ_METHODS (PlugFrame, FObject)
	DEFINE_INTERFACES
		DEF_INTERFACE (IPlugFrame)
	END_DEFINE_INTERFACES (FObject)
	REFCOUNT_METHODS (FObject)
};

// The fixture: SetUp opens the built bundle and creates the plugin with a recording handler, a
// test calls open () to make and attach the editor, and TearDown detaches the editor before the
// plugin is released. controller and handler, used throughout, come from the protected PluginHost
// base.
class WindowsEditor : public testing::Test, protected KVTest::PluginHost
{
protected:
	void SetUp () override
	{
		std::string error;
		// The module must be open before createPlugin can use it. On failure, error carries the
		// reason, and the ASSERT ends SetUp so the test body does not run.
		module = kvhost::Module::open (kvtest::bundlePath (), error);
		ASSERT_TRUE (module) << error;
		// The menu tests call createPlugin again later with a ContextMenuHandler in place of this
		// plain one.
		ASSERT_NO_FATAL_FAILURE (createPlugin (new kvhost::ComponentHandler));
		// The rectangles the tests probe come from the same uidesc file that the built editor
		// draws from, so the tests follow any change to the layout.
		ASSERT_TRUE (EditorLayout::read (kvtest::bundlePath () + "/Contents/Resources/plug.uidesc", layout, error))
		    << error;
	}

	void TearDown () override
	{
		// The view is detached and let go first, while the controller that made it still exists.
		close ();
		releasePlugin ();
	}

	/** createView ("editor") attached to a new host window. */
	void open ()
	{
		// owned adopts the reference that createView returns, so the IPtr holds it without adding
		// another.
		view = owned (controller->createView ("editor"));
		ASSERT_TRUE (view);
		ViewRect size;
		ASSERT_EQ (view->getSize (&size), kResultTrue);
		width = size.getWidth ();
		height = size.getHeight ();
		// The host window is made exactly as large as the view reports, so any pixel of kHostColor
		// afterwards means the editor does not cover its parent.
		host = std::make_unique<HostWindow> (0, 0, width, height);
		ASSERT_TRUE (host->get ()) << "no host window (error " << GetLastError () << "); is DISPLAY set for Wine?";
		// The frame is set before attaching, so any resize request from this point on is recorded
		// in frame->resizes.
		view->setFrame (frame);
		ASSERT_EQ (view->attached (host->get (), kPlatformTypeHWND), kResultOk);
	}

	void close ()
	{
		// close can run twice: once in a test, then again in TearDown. The null check lets the
		// second call only reset the already empty host.
		if (view)
		{
			// The order is detach, then drop the frame, then drop the reference.
			view->removed ();
			view->setFrame (nullptr);
			view = nullptr;
		}
		// The host window goes after removed (), which takes the editor's child window away first.
		host.reset ();
	}

	Image shot () const { return host->screenshot (); }
	/** The value of the last performEdit for id, or -1. */
	double lastPerformed (ParamID id) const
	{
		// -1 can never be a normalized value (0 to 1), so it shows that no edit was made. The loop
		// keeps the last match, so after a drag of several steps it returns the value of the final
		// step.
		double v = -1.;
		for (auto& c : handler->calls ())
			if (c.kind == kvhost::HandlerCall::kPerformEdit && c.id == id)
				v = c.value;
		return v;
	}
	void drag (CPoint from, CPoint offset) const
	{
		// The move without a button comes first, so the editor sees the pointer at the start
		// before the press. The single move with the button held then jumps the whole offset in
		// one step.
		send (WM_MOUSEMOVE, 0, from);
		send (WM_LBUTTONDOWN, MK_LBUTTON, from);
		send (WM_MOUSEMOVE, MK_LBUTTON, from + offset);
		send (WM_LBUTTONUP, 0, from + offset);
	}
	CRect all () const { return CRect (0, 0, width, height); }

	/** Lets the editor draw until its window shows the knobs' value arcs. */
	bool waitDrawn ()
	{
		// More than 20 accent pixels count as the arcs being drawn. Callers assert on the result,
		// so the test stops if the arcs never show.
		return KVTest::pumpUntil ([&] { return shot ().countColor (kAccent) > 20; });
	}
	/** Pumps until the window has stayed the same for a few redraw periods. */
	Image settled ()
	{
		// Runs at most 100 rounds of 80 ms, about 8 seconds. It returns the first shot that equals
		// the one before over the whole window. If the window never settles it returns the last
		// shot, and the caller cannot tell the two cases apart.
		Image last = shot ();
		for (int i = 0; i < 100; ++i)
		{
			KVTest::pumpFor (80ms);
			Image now = shot ();
			if (now.countDifferences (last, all ()) == 0)
				return now;
			last = now;
		}
		return last;
	}
	bool waitChange (const Image& before, const CRect& area)
	{
		// A single differing pixel inside area counts as a change. Changes outside area are
		// ignored.
		return KVTest::pumpUntil ([&] { return shot ().countDifferences (before, area) > 0; });
	}

	/** Mouse messages straight to the editor's window, as the system delivers them. */
	HWND editorWindow () const
	{
		// The editor's window is taken to be the host window's first child. The result is null
		// while the host has no child.
		auto children = host->children ();
		return children.empty () ? nullptr : children.front ();
	}
	void send (UINT message, WPARAM keys, CPoint p) const
	{
		// SendMessageW runs the editor's window procedure before it returns, so handler calls and
		// mouse capture can be checked right after without pumping. x goes in the low word and y
		// in the high word, in client coordinates, with the CPoint's doubles truncated to ints.
		SendMessageW (editorWindow (), message, keys,
		              MAKELPARAM (static_cast<int> (p.x), static_cast<int> (p.y)));
	}
	void rightClick (CPoint p) const
	{
		send (WM_MOUSEMOVE, 0, p);
		send (WM_RBUTTONDOWN, MK_RBUTTON, p);
		send (WM_RBUTTONUP, 0, p);
	}
	void doubleClick (CPoint p) const
	{
		send (WM_MOUSEMOVE, 0, p);
		// The two presses are sent back to back with no pause, far inside any double-click time.
		for (int i = 0; i < 2; ++i)
		{
			send (WM_LBUTTONDOWN, MK_LBUTTON, p);
			send (WM_LBUTTONUP, 0, p);
		}
	}
	/** A key as the system delivers it to the focused window: the key, then the character
	    that TranslateMessage makes of it (for keys that type one), then the release. */
	void key (WPARAM vk, wchar_t character = 0) const
	{
		// The scan code goes in bits 16 to 23 of lParam, and the low bits carry a repeat count of
		// 1.
		const LPARAM scan = static_cast<LPARAM> (MapVirtualKeyW (static_cast<UINT> (vk), MAPVK_VK_TO_VSC)) << 16;
		if (character)
			PostMessageW (editorWindow (), WM_CHAR, character, scan | 1);
		SendMessageW (editorWindow (), WM_KEYDOWN, vk, scan | 1);
		// Bit 30 (the key was down) and bit 31 (it is being released) mark this as a key release.
		SendMessageW (editorWindow (), WM_KEYUP, vk, scan | 1 | (1u << 30) | (1u << 31));
		// The pump delivers the posted character and lets the editor redraw.
		KVTest::pumpFor (10ms);
	}
	/** The host grows its window to the view's size. */
	void followViewSize ()
	{
		ViewRect size;
		// After a zoom the view reports its new size. Updating width and height keeps all () and
		// the coordinate arithmetic of later steps in the new scale.
		view->getSize (&size);
		width = size.getWidth ();
		height = size.getHeight ();
		host->resize (width, height);
	}

	std::string aboutText () const
	{
		// The cast relies on the controller being a PlugController. "<no label>" covers an empty
		// list or a missing label, and it never equals either the version text or "".
		auto& list = static_cast<PlugController*> (controller)->getAboutControllers ();
		if (list.empty () || !list[0]->getAboutLabel ())
			return "<no label>";
		return list[0]->getAboutLabel ()->getText ().getString ();
	}

	KVTest::GdiplusUser gdiplus; // the screenshots' PNG writer
	// One frame per fixture. In the side-by-side test the second view is given this same frame.
	IPtr<PlugFrame> frame {owned (new PlugFrame)};
	EditorLayout layout;
	IPtr<IPlugView> view;
	std::unique_ptr<HostWindow> host;
	int width {0};
	int height {0};
};

} // namespace

//------------------------------------------------------------------------
TEST_F (WindowsEditor, OpensAsAChildWindowDrawsItsPanelAndClosesCleanly)
{
	// The raw pointer is checked for null before owned takes it over.
	IPlugView* raw = controller->createView ("editor");
	ASSERT_NE (raw, nullptr);
	view = owned (raw);
	EXPECT_EQ (view->isPlatformTypeSupported (kPlatformTypeHWND), kResultTrue);
	// The editor offers only a Windows parent window.
	EXPECT_EQ (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultFalse);
	ViewRect size;
	ASSERT_EQ (view->getSize (&size), kResultTrue);
	width = size.getWidth ();
	height = size.getHeight ();
	EXPECT_EQ (width, static_cast<int32> (layout.size.x));
	EXPECT_EQ (height, static_cast<int32> (layout.size.y));

	host = std::make_unique<HostWindow> (0, 0, width, height);
	view->setFrame (frame);
	// Two attaches that must fail come before the one that succeeds: a wrong platform type, then a
	// null parent. After the good attach, a second attach of the same view is refused too.
	EXPECT_EQ (view->attached (host->get (), kPlatformTypeX11EmbedWindowID), kResultFalse);
	EXPECT_EQ (view->attached (nullptr, kPlatformTypeHWND), kResultFalse);
	ASSERT_EQ (view->attached (host->get (), kPlatformTypeHWND), kResultOk);
	EXPECT_EQ (view->attached (host->get (), kPlatformTypeHWND), kResultFalse) << "already attached";
	ASSERT_EQ (host->children ().size (), 1u) << "one child window in the host's window";
	HWND child = editorWindow ();
	EXPECT_TRUE (GetWindowLongW (child, GWL_STYLE) & WS_CHILD);
	RECT r {};
	GetClientRect (child, &r);
	EXPECT_EQ (r.right - r.left, width);
	EXPECT_EQ (r.bottom - r.top, height);

	// waitDrawn comes before settled. A blank window also stays unchanged, so settled alone could
	// return before the first paint.
	ASSERT_TRUE (waitDrawn ()) << "the knobs' arcs never showed";
	const Image image = settled ();
	EXPECT_TRUE (image.savePng (std::string (KV_ARTIFACTS_DIR) + "/editor_win.png"));
	EXPECT_EQ (image.countColor (kHostColor), 0) << "the editor covers all of the host's window";
	// More than 100 distinct colours show that a panel was drawn rather than a flat fill.
	EXPECT_GT (image.countDistinctColors (all ()), 100) << "a drawn panel, not a blank";

	// The arcs belong to the knobs, and the value displays carry text in the layout's colour.
	CRect knobs;
	// For each of the three knobs, the layout gives its knob rect and its value display rect by
	// parameter id and class. knobs grows into the union of the knob rects.
	for (ParamID id : {kReleaseId, kPeakCeilingId, kGainId})
	{
		const CRect knob = layout.find (id, "CKnob");
		ASSERT_FALSE (knob.isEmpty ()) << id;
		knobs.unite (knob);
		EXPECT_GT (image.countDistinctColors (knob), 50) << "the knob's picture, knob " << id;
		const CRect display = layout.find (id, "CParamDisplay");
		ASSERT_FALSE (display.isEmpty ()) << id;
		EXPECT_GT (image.countColorIn (display, kText, 24), 15) << "the value is written, parameter " << id;
	}
	// For example, with 400 accent pixels in the whole window, more than 300 must lie inside the
	// knobs' union.
	EXPECT_GT (image.countColorIn (knobs, kAccent), image.countColor (kAccent) * 3 / 4)
	    << "the accent colour is mostly the knobs' arcs";

	// Without any input, the steady redraw shows what the host sets.
	const CRect gain = layout.find (kGainId, "CKnob");
	// No mouse input takes part here: only the controller's value changes. A change inside the
	// gain knob then shows that the editor redraws from parameter values by itself.
	controller->setParamNormalized (kGainId, 1.0);
	EXPECT_TRUE (waitChange (image, gain)) << "automation moves the knob";

	EXPECT_EQ (view->removed (), kResultOk);
	EXPECT_TRUE (host->children ().empty ()) << "the child window goes with removed ()";
	EXPECT_FALSE (IsWindow (child));
	// removed () also empties the controller's list of about controllers, so aboutText falls back
	// to "<no label>".
	EXPECT_TRUE (static_cast<PlugController*> (controller)->getAboutControllers ().empty ());
	view->setFrame (nullptr);
	// take () gives up the IPtr's reference without releasing it, and the explicit release must
	// drop the count to 0. That shows neither the frame nor the controller kept a reference.
	EXPECT_EQ (view.take ()->release (), 0u) << "the host's reference was the only one";
	KVTest::pumpFor (100ms); // nothing is left to receive a late message
}

TEST_F (WindowsEditor, AClickOnTheAboutButtonShowsTheVersionAndASecondEmptiesIt)
{
	ASSERT_NO_FATAL_FAILURE (open ());
	ASSERT_TRUE (waitDrawn ());
	ASSERT_FALSE (layout.aboutButton.isEmpty ());
	// Before any click the label exists and is empty.
	EXPECT_EQ (aboutText (), "");
	const Image before = settled ();

	ASSERT_TRUE (host->click (layout.aboutButton.getCenter ()));
	ASSERT_TRUE (KVTest::pumpUntil ([&] { return aboutText () == kAboutText; })) << aboutText ();
	EXPECT_TRUE (waitChange (before, layout.aboutLabel)) << "the text is drawn";
	const Image shown = settled ();
	shown.savePng (std::string (KV_ARTIFACTS_DIR) + "/editor_win_about.png");
	EXPECT_GT (shown.countDifferences (before, layout.aboutLabel), 30) << "a whole line of text";
	// The button and the label are united into one rect, whose own changes are expected, and the
	// message asks that no other pixel differs.
	EXPECT_EQ (shown.countDifferences (before, CRect (layout.aboutButton).unite (layout.aboutLabel), false), 0)
	    << "nothing else changes";
	EXPECT_TRUE (handler->calls ().empty ()) << "the about button is no parameter";

	ASSERT_TRUE (host->click (layout.aboutButton.getCenter ()));
	ASSERT_TRUE (KVTest::pumpUntil ([&] { return aboutText ().empty (); }));
	const Image hidden = settled ();
	// After the second click, every pixel of the window matches the picture taken before the first
	// click.
	EXPECT_EQ (hidden.countDifferences (before, all ()), 0) << "the panel looks as it did before";
}

TEST_F (WindowsEditor, DraggingTheGainKnobSendsOneEditGestureToTheHost)
{
	ASSERT_NO_FATAL_FAILURE (open ());
	ASSERT_TRUE (waitDrawn ());
	const CRect knob = layout.find (kGainId, "CKnob");
	ASSERT_FALSE (knob.isEmpty ());
	// Clearing first means only this drag's calls are counted.
	handler->clear ();

	const CPoint from = knob.getCenter ();
	send (WM_MOUSEMOVE, 0, from);
	send (WM_LBUTTONDOWN, MK_LBUTTON, from);
	// The press captures the mouse and the release frees it, so a drag that leaves the knob keeps
	// reaching the editor.
	EXPECT_EQ (GetCapture (), editorWindow ()) << "the drag keeps the mouse";
	// Four moves go upward, because y decreases. The expected calls are one begin, four performs
	// and one end: 6 in all.
	for (int dy : {10, 20, 30, 40})
		send (WM_MOUSEMOVE, MK_LBUTTON, from - CPoint (0, dy));
	send (WM_LBUTTONUP, 0, from - CPoint (0, 40));
	EXPECT_NE (GetCapture (), editorWindow ());
	KVTest::pumpFor (50ms);

	using Call = kvhost::HandlerCall;
	const auto calls = handler->calls ();
	ASSERT_EQ (calls.size (), 6u);
	EXPECT_EQ (calls.front (), (Call {Call::kBeginEdit, kGainId}));
	EXPECT_EQ (calls.back (), (Call {Call::kEndEdit, kGainId}));
	// The gain starts at 0.5, and each perform must be larger than the one before it.
	double last = 0.5;
	for (size_t i = 1; i + 1 < calls.size (); ++i)
	{
		EXPECT_EQ (calls[i].kind, Call::kPerformEdit);
		EXPECT_EQ (calls[i].id, kGainId);
		EXPECT_GT (calls[i].value, last) << "dragging up turns it up, step by step";
		last = calls[i].value;
	}
	// 40 pixels up at 200 pixels per full range add 0.2, taking 0.5 to 0.7.
	EXPECT_NEAR (last, 0.5 + 40. / 200., 1e-5) << "linear: 200 pixels for the whole range";

	// A wheel notch over the knob is one more edit; wheel positions are on the screen.
	handler->clear ();
	// WM_MOUSEWHEEL carries screen coordinates, so the knob's centre is converted with
	// ClientToScreen. WHEEL_DELTA in the high word of wParam is one notch away from the user.
	POINT screen {static_cast<LONG> (from.x), static_cast<LONG> (from.y)};
	ClientToScreen (editorWindow (), &screen);
	SendMessageW (editorWindow (), WM_MOUSEWHEEL, MAKEWPARAM (0, WHEEL_DELTA), MAKELPARAM (screen.x, screen.y));
	// One notch makes one whole gesture: begin, perform, end.
	ASSERT_EQ (handler->calls ().size (), 3u);
	EXPECT_GT (handler->calls ()[1].value, last) << "the wheel away from the user turns it up";
}

TEST_F (WindowsEditor, TheTruePeakSwitchIsDrawnFollowsItsParameterAndSwitchesIt)
{
	ASSERT_NO_FATAL_FAILURE (open ());
	ASSERT_TRUE (waitDrawn ());
	const CRect button = layout.find (kTruePeakId, "COnOffButton");
	ASSERT_FALSE (button.isEmpty ());
	const Image off = settled ();
	EXPECT_GT (off.countDistinctColors (button), 20) << "the switch's picture";
	EXPECT_GT (off.countColorIn (button, kButtonText, 24), 15) << "its caption";
	// The host turns the switch on and then off again. After the 100 ms pump the switch is off
	// before the clicks start.
	controller->setParamNormalized (kTruePeakId, 1.0);
	EXPECT_TRUE (waitChange (off, button)) << "the switch follows the host's value";
	controller->setParamNormalized (kTruePeakId, 0.0);
	KVTest::pumpFor (100ms);

	using Call = kvhost::HandlerCall;
	// The first click turns the switch on (1.0) and the second turns it off (0.0). Each click is
	// one gesture of three calls, and the controller holds the new value afterwards.
	for (double expected : {1.0, 0.0})
	{
		handler->clear ();
		const CPoint at = button.getCenter ();
		send (WM_MOUSEMOVE, 0, at);
		send (WM_LBUTTONDOWN, MK_LBUTTON, at);
		send (WM_LBUTTONUP, 0, at);
		KVTest::pumpFor (50ms);
		EXPECT_EQ (handler->calls (), (std::vector<Call> {{Call::kBeginEdit, kTruePeakId},
		                                                  {Call::kPerformEdit, kTruePeakId, expected},
		                                                  {Call::kEndEdit, kTruePeakId}}));
		EXPECT_EQ (controller->getParamNormalized (kTruePeakId), expected);
	}
}

TEST_F (WindowsEditor, ContentScaleDoublesTheWindowAndWhereItsControlsAre)
{
	ASSERT_NO_FATAL_FAILURE (open ());
	ASSERT_TRUE (waitDrawn ());
	// The query yields null if the view does not offer content scaling.
	FUnknownPtr<IPlugViewContentScaleSupport> scale (view);
	ASSERT_TRUE (scale);
	// A factor of 2 doubles the reported size and the editor's own window at once, before the host
	// has resized anything.
	ASSERT_EQ (scale->setContentScaleFactor (2.f), kResultTrue);
	ViewRect size;
	view->getSize (&size);
	EXPECT_EQ (size.getWidth (), width * 2);
	EXPECT_EQ (size.getHeight (), height * 2);
	RECT client {};
	GetClientRect (editorWindow (), &client);
	EXPECT_EQ (client.right, width * 2) << "the editor's window follows at once";
	EXPECT_EQ (client.bottom, height * 2);

	// The host grows its window to match.
	width *= 2;
	height *= 2;
	// The host window catches up, so the screenshot covers the whole doubled editor.
	host->resize (width, height);
	ASSERT_TRUE (waitDrawn ());
	const Image image = settled ();
	EXPECT_TRUE (image.savePng (std::string (KV_ARTIFACTS_DIR) + "/editor_win_2x.png"));
	EXPECT_EQ (image.countColor (kHostColor), 0) << "the doubled editor covers the doubled window";

	handler->clear ();
	// Positions at 2x are the layout's positions times 2. The 40-pixel drag counts as 20 units:
	// 0.5 + 20 / 200 = 0.6.
	drag (layout.find (kGainId, "CKnob").getCenter () * 2., CPoint (0, -40));
	EXPECT_NEAR (lastPerformed (kGainId), 0.5 + 20. / 200., 1e-5) << "40 pixels are 20 units at 2x";
}

TEST_F (WindowsEditor, AWindowOfAnyShapeShowsTheWholeLayoutAtTheLargestZoomThatFitsAndStaysSteady)
{
	ASSERT_NO_FATAL_FAILURE (open ());
	ASSERT_TRUE (waitDrawn ());
	// The 100 % accent count is the baseline for the zoom-squared check below.
	const int normalAccent = settled ().countColor (kAccent, 8);
	using Shape = EditorLayout::Shape;
	// Each shape is a multiple of the layout's width and height, and sizeOf turns it into pixels.
	for (const auto& s : {Shape {1.5625, 1., "wider: a strip at the right"}, Shape {1., 1.5, "taller: a strip below"},
	                      Shape {0.9, 1.4, "narrower than it was"}, Shape {2., 2.4, "beyond 200 % (on a 2560x1600 screen)"}})
	{
		// The host's window first, then the news, without asking: as a window dragged by its corner.
		width = static_cast<int> (layout.sizeOf (s).x);
		height = static_cast<int> (layout.sizeOf (s).y);
		// The window is resized first and the view is told afterwards, with no size check and no
		// request to the frame.
		host->resize (width, height);
		ViewRect r (0, 0, width, height);
		EXPECT_EQ (view->onSize (&r), kResultTrue) << s.what;
		ViewRect now;
		view->getSize (&now);
		EXPECT_EQ (CPoint (now.getWidth (), now.getHeight ()), CPoint (width, height)) << s.what << ": taken as it is";
		// The view takes the size it is given and must not answer with a resizeView request.
		EXPECT_TRUE (frame->resizes.empty ()) << s.what << ": no request in answer";

		const Image image = settled ();
		// A second settled picture that equals the first shows that nothing keeps redrawing.
		EXPECT_EQ (settled ().countDifferences (image, all ()), 0) << s.what << ": steady";
		EXPECT_EQ (image.countColor (kHostColor), 0) << s.what << ": the window is covered";
		// fittingZoom and zoomed compute where the zoomed layout should sit. strips are the
		// uncovered margins beside or below it, and knobs is the zoomed knobs' rect.
		const double zoom = layout.fittingZoom (width, height);
		const auto shown = layout.zoomed (zoom, width, height);
		// Every pixel of a strip must be panel colour, so the count must equal the strip's area.
		for (const CRect& strip : shown.strips)
			EXPECT_EQ (strip.getWidth () * strip.getHeight (), image.countColorIn (strip, kPanelColor, 2))
			    << s.what << ": the strip is the layout's background, nothing stale";
		const int accent = image.countColor (kAccent, 8);
		EXPECT_GT (image.countColorIn (shown.knobs, kAccent, 8), accent * 9 / 10) << s.what << ": nothing cut off";
		// Accent area grows with the square of the zoom. At zoom 1.5, for example, the ratio must
		// be 2.25 ± 0.5625.
		EXPECT_NEAR (static_cast<double> (accent) / normalAccent, zoom * zoom, zoom * zoom * 0.25) << s.what;
	}
	EXPECT_TRUE (settled ().savePng (std::string (KV_ARTIFACTS_DIR) + "/editor_win_any_shape.png"));
}

TEST_F (WindowsEditor, ReopenedAndSideBySideEditorsKeepDrawing)
{
	// Hosts hide and show the same view: removed, then attached to a new parent.
	ASSERT_NO_FATAL_FAILURE (open ());
	ASSERT_TRUE (waitDrawn ());
	const Image first = settled ();
	// Each round detaches the view and attaches it to a brand-new window. The old host is
	// destroyed when the new one is assigned.
	for (int round = 0; round < 2; ++round)
	{
		view->removed ();
		host = std::make_unique<HostWindow> (0, 0, width, height);
		ASSERT_EQ (view->attached (host->get (), kPlatformTypeHWND), kResultOk) << round;
		ASSERT_TRUE (waitDrawn ()) << round;
		// Each reopened editor must look exactly like the first one.
		EXPECT_EQ (settled ().countDifferences (first, all ()), 0) << round;
	}

	// A second editor at the same time; the first one goes, the second keeps its window
	// (and the window class it shares) and still follows the host.
	IPtr<IPlugView> second = owned (controller->createView ("editor"));
	ASSERT_TRUE (second);
	// The second view shares the fixture's frame.
	second->setFrame (frame);
	// The second window is placed height + 10 pixels lower, so the two windows do not overlap.
	HostWindow secondHost (0, height + 10, width, height);
	ASSERT_EQ (second->attached (secondHost.get (), kPlatformTypeHWND), kResultOk);
	ASSERT_TRUE (KVTest::pumpUntil ([&] { return secondHost.screenshot ().countColor (kAccent) > 20; }));
	// close removes the first view and destroys its window, while the second editor must carry on.
	close ();
	const Image before = secondHost.screenshot ();
	controller->setParamNormalized (kGainId, 1.0);
	EXPECT_TRUE (KVTest::pumpUntil ([&] {
		return secondHost.screenshot ().countDifferences (before, layout.find (kGainId, "CKnob")) > 0;
	}));
	// The second editor still has exactly one child window after the first editor's window has
	// gone.
	EXPECT_EQ (secondHost.children ().size (), 1u);
	second->removed ();
	second->setFrame (nullptr);
	EXPECT_TRUE (secondHost.children ().empty ());
}

//------------------------------------------------------------------------
// The editor as musicians handle it: menus, zoom, typed values, keys.
namespace {

using Call = kvhost::HandlerCall;

// The three calls that one complete edit of id to value produces.
std::vector<Call> gesture (ParamID id, double value)
{
	return {{Call::kBeginEdit, id}, {Call::kPerformEdit, id, value}, {Call::kEndEdit, id}};
}

// Given in 100 % layout coordinates. Callers scale it by the current zoom.
const CPoint kEmptyPanel {90., 225.}; // between the input meter and the Soft Knee button

/** Plays the user at the system's popup menu, which runs a loop of its own: a timer (served
    by that loop) reads the menu's entries, takes its picture and picks an entry by keys. */
struct SystemMenuUser
{
	// These are static so that the plain callback can reach them. A test resets titles and ticks
	// and sets downs before it starts the timer.
	static inline std::vector<std::wstring> titles;
	static inline Image picture;
	static inline int downs {0};
	static inline int ticks {0};

	// Called by a thread timer, which the menu's own modal loop keeps dispatching while rightClick
	// is blocked.
	static void CALLBACK tick (HWND, UINT, UINT_PTR id, DWORD)
	{
		// "#32768" is the system's class name for popup menu windows. Ticks before the menu is
		// visible do nothing.
		HWND menu = FindWindowW (L"#32768", nullptr);
		if (!menu || !IsWindowVisible (menu))
			return;
		// The first visible tick only reads the entries. The picture is taken on the next tick,
		// after the menu has had time to paint.
		if (++ticks == 1)
		{
			// MN_GETHMENU returns the handle of the menu shown in that window. A null handle
			// leaves titles empty.
			auto* h = reinterpret_cast<HMENU> (SendMessageW (menu, MN_GETHMENU, 0, 0));
			for (int i = 0; h && i < GetMenuItemCount (h); ++i)
			{
				wchar_t text[64] {};
				GetMenuStringW (h, static_cast<UINT> (i), text, 64, MF_BYPOSITION);
				titles.push_back (text);
			}
			return; // drawn by the next tick
		}
		RECT r {};
		GetWindowRect (menu, &r);
		picture = KVTest::windowPixels (menu, r.right - r.left, r.bottom - r.top);
		// The timer is killed before the keys are posted, so no tick runs while the menu closes.
		KillTimer (nullptr, id);
		// Keys for the menu's loop: Down to the wanted entry, then Return.
		for (int i = 0; i < downs; ++i)
			PostMessageW (menu, WM_KEYDOWN, VK_DOWN, 0);
		PostMessageW (menu, WM_KEYDOWN, VK_RETURN, 0);
	}
};

} // namespace

TEST_F (WindowsEditor, TheHostsMenuForTheParameterAndAZoomFromIt)
{
	// This handler replaces the fixture's one, so right clicks reach the test's context menu host.
	auto* menus = new KVTest::ContextMenuHandler;
	ASSERT_NO_FATAL_FAILURE (createPlugin (menus));
	ASSERT_NO_FATAL_FAILURE (open ());
	ASSERT_TRUE (waitDrawn ());
	const CPoint knob = layout.find (kPeakCeilingId, "CKnob").getCenter ();
	rightClick (knob);
	ASSERT_EQ (menus->requests.size (), 1u);
	EXPECT_TRUE (menus->requests[0].withParameter);
	EXPECT_EQ (menus->requests[0].id, kPeakCeilingId);
	ASSERT_TRUE (menus->lastMenu && menus->lastMenu->poppedAt);
	// The menu must pop up within 1 pixel of the point that was clicked.
	EXPECT_NEAR (menus->lastMenu->poppedAt->first, knob.x, 1.);
	EXPECT_NEAR (menus->lastMenu->poppedAt->second, knob.y, 1.);
	const auto titles = menus->lastMenu->titles ();
	EXPECT_EQ (titles.size (), 10u);
	EXPECT_NE (std::find (titles.begin (), titles.end (), "Reset to default"), titles.end ());

	// Choosing 150 % asks the host through resizeView, here for width × 1.5 and height × 1.5.
	EXPECT_TRUE (menus->lastMenu->choose ("Zoom 150%"));
	ASSERT_FALSE (frame->resizes.empty ());
	EXPECT_EQ (frame->resizes.back ().getWidth (), std::lround (width * 1.5));
	EXPECT_EQ (frame->resizes.back ().getHeight (), std::lround (height * 1.5));
	RECT client {};
	GetClientRect (editorWindow (), &client);
	EXPECT_EQ (client.right, std::lround (width * 1.5)) << "the editor's window follows at once";
	followViewSize ();
	ASSERT_TRUE (waitDrawn ());
	const Image image = settled ();
	EXPECT_TRUE (image.savePng (std::string (KV_ARTIFACTS_DIR) + "/editor_win_150.png"));
	EXPECT_EQ (image.countColor (kHostColor), 0) << "the zoomed editor covers the larger window";
	EXPECT_GT (image.countColorIn (CRect (layout.find (kPeakCeilingId, "CKnob")).scale (1.5), kAccent, 8), 100)
	    << "the knob's arc is where the zoomed knob is";

	handler->clear ();
	// 60 pixels at 150 % are 40 units: 0.5 + 40 / 200 = 0.7.
	drag (layout.find (kGainId, "CKnob").getCenter () * 1.5, CPoint (0, -60));
	EXPECT_NEAR (lastPerformed (kGainId), 0.5 + 40. / 200., 1e-5) << "60 pixels are 40 units at 150 %";
}

TEST_F (WindowsEditor, EveryZoomFromTheMenuReachesTheHostEitherWayAlsoInARebuiltEditor)
{
	auto* menus = new KVTest::ContextMenuHandler;
	ASSERT_NO_FATAL_FAILURE (createPlugin (menus));
	for (int round = 0; round < 2; ++round)
	{
		ASSERT_NO_FATAL_FAILURE (open ());
		ASSERT_TRUE (waitDrawn ());
		// The zooms go up and down and end at 100 %, so the second round starts from where the
		// first began.
		for (double zoom : {2., 0.5, 1.5, 0.75, 1.25, 1.})
		{
			// For example, 0.75 gives lround (75.0), which makes the title "Zoom 75%".
			const std::string title = "Zoom " + std::to_string (std::lround (zoom * 100.)) + "%";
			// width / layout.size.x is the zoom in force, so the click always lands on empty
			// panel.
			rightClick (kEmptyPanel * (width / layout.size.x));
			ASSERT_TRUE (menus->lastMenu) << title;
			EXPECT_TRUE (menus->lastMenu->choose (title)) << title;
			followViewSize ();
			EXPECT_EQ (width, std::lround (layout.size.x * zoom)) << title << " (round " << round << ")";
			ASSERT_TRUE (waitDrawn ()) << title;
			EXPECT_EQ (settled ().countColor (kHostColor), 0) << title;
			// A second right click opens a fresh menu. Exactly the entry just chosen must be
			// checked.
			rightClick (kEmptyPanel * zoom);
			for (auto& entry : menus->lastMenu->entries ())
				EXPECT_EQ ((entry.flags & IContextMenuItem::kIsChecked) != 0, entry.title == title) << title;
		}
		// Round two opens a new view, which must show the same behaviour.
		close (); // and opened again: round two does the same
	}
}

TEST_F (WindowsEditor, AHostThatKeepsItsLargerWindowAfterASmallerZoomIsAskedToShrinkIt)
{
	auto* menus = new KVTest::ContextMenuHandler;
	ASSERT_NO_FATAL_FAILURE (createPlugin (menus));
	ASSERT_NO_FATAL_FAILURE (open ());
	ASSERT_TRUE (waitDrawn ());
	rightClick (kEmptyPanel);
	ASSERT_TRUE (menus->lastMenu);
	// PlugFrame records this one request and confirms the half size to the view.
	EXPECT_TRUE (menus->lastMenu->choose ("Zoom 50%"));
	// The host confirmed the smaller size, then says that its window stayed as it was.
	ViewRect kept (0, 0, width, height);
	EXPECT_EQ (view->onSize (&kept), kResultTrue);
	EXPECT_EQ (view->onSize (&kept), kResultTrue) << "said twice, asked once";
	const auto asked = CPoint (std::lround (width * 0.5), std::lround (height * 0.5));
	ViewRect said;
	view->getSize (&said);
	EXPECT_EQ (CPoint (said.getWidth (), said.getHeight ()), asked);
	RECT r {};
	GetWindowRect (host->get (), &r);
	EXPECT_EQ (CPoint (r.right - r.left, r.bottom - r.top), asked) << "the host's top-level window shrinks";
	// frame->resizes still holds one request, so the top-level window shrank without a second
	// resizeView request.
	EXPECT_EQ (frame->resizes.size (), 1u) << "and nothing more is asked of the host";
	rightClick (kEmptyPanel * 0.5);
	for (auto& entry : menus->lastMenu->entries ())
		EXPECT_EQ ((entry.flags & IContextMenuItem::kIsChecked) != 0, entry.title == "Zoom 50%") << entry.title;
}

TEST_F (WindowsEditor, WithoutTheHostsMenuTheSystemsPopupMenuOffersTheZoom)
{
	ASSERT_NO_FATAL_FAILURE (open ());
	ASSERT_TRUE (waitDrawn ());
	SystemMenuUser::titles.clear ();
	SystemMenuUser::ticks = 0;
	SystemMenuUser::downs = 5; // the first Down lights 50 %; four more reach 150 %
	// A thread timer with a 150 ms period. It runs inside the menu's modal loop, because
	// rightClick only returns once the menu has closed.
	const UINT_PTR timer = SetTimer (nullptr, 0, 150, &SystemMenuUser::tick);
	ASSERT_NE (timer, 0u);
	rightClick (kEmptyPanel); // returns when the menu has closed
	KillTimer (nullptr, timer);

	EXPECT_EQ (SystemMenuUser::titles, (std::vector<std::wstring> {L"Zoom 50%", L"Zoom 75%", L"Zoom 100%",
	                                                                 L"Zoom 125%", L"Zoom 150%", L"Zoom 200%"}));
	EXPECT_TRUE (SystemMenuUser::picture.savePng (std::string (KV_ARTIFACTS_DIR) + "/editor_win_menu.png"));
	ASSERT_FALSE (frame->resizes.empty ()) << "150 % was chosen";
	EXPECT_EQ (frame->resizes.back ().getWidth (), std::lround (width * 1.5));
	// Choosing a zoom makes no parameter edit.
	EXPECT_TRUE (handler->calls ().empty ());
}

TEST_F (WindowsEditor, ADoubleClickedValueDisplayTakesATypedValueAndKeysGoOnToTheHost)
{
	ASSERT_NO_FATAL_FAILURE (open ());
	ASSERT_TRUE (waitDrawn ());
	const CRect valueDisplay = layout.find (kPeakCeilingId, "CParamDisplay");
	const Image before = settled ();
	handler->clear ();
	doubleClick (valueDisplay.getCenter ());
	EXPECT_TRUE (handler->calls ().empty ()) << "the double-click turns no knob";
	// The double-click gave the editor the keyboard focus, so the key () messages reach the text
	// field.
	EXPECT_EQ (GetFocus (), editorWindow ()) << "the click gave the editor the keyboard";
	ASSERT_TRUE (waitChange (before, valueDisplay)) << "a field opens over the value";
	const Image field = settled ();
	EXPECT_TRUE (field.savePng (std::string (KV_ARTIFACTS_DIR) + "/editor_win_textfield.png"));

	key (VK_OEM_MINUS, L'-');
	key ('3', L'3');
	// Typed characters alone make no edit. Only Return applies the text.
	EXPECT_TRUE (handler->calls ().empty ());
	key (VK_RETURN, L'\r');
	// -3 dB lands on 0.75 in normalized terms.
	EXPECT_EQ (handler->calls (), gesture (kPeakCeilingId, 0.75)) << "one gesture ending at -3 dB";
	EXPECT_TRUE (host->keys.empty ()) << "the typed keys were the editor's";

	// Refused text through the host's route changes nothing.
	handler->clear ();
	doubleClick (valueDisplay.getCenter ());
	// Text the field refuses, given through the host's onKeyDown route, is still taken as keys. It
	// leaves the value at 0.75 and makes no edit.
	for (char16 c : {u'a', u'b', u'c'})
		EXPECT_EQ (view->onKeyDown (c, 0, 0), kResultTrue);
	EXPECT_EQ (view->onKeyDown (0, KEY_RETURN, 0), kResultTrue);
	EXPECT_TRUE (handler->calls ().empty ());
	EXPECT_EQ (controller->getParamNormalized (kPeakCeilingId), 0.75);

	// Up on a clicked knob is an edit; the space bar is the host's.
	host->click (layout.find (kGainId, "CKnob").getCenter ());
	handler->clear ();
	// Up on the clicked gain knob is one gesture, from 0.5 to 0.51.
	key (VK_UP);
	ASSERT_EQ (handler->calls ().size (), 3u);
	EXPECT_NEAR (handler->calls ()[1].value, 0.51, 1e-6);
	key (VK_SPACE, L' ');
	EXPECT_EQ (handler->calls ().size (), 3u);
	// Neither the key nor the character of the space bar is used by the editor. The handler calls
	// stay at 3.
	EXPECT_EQ (host->keys, (std::vector<std::pair<UINT, WPARAM>> {{WM_KEYDOWN, VK_SPACE}, {WM_CHAR, L' '}}))
	    << "the host's window gets the space bar, key and character";
	// The host's own key route leaves the space bar unhandled as well.
	EXPECT_EQ (view->onKeyDown (u' ', KEY_SPACE, 0), kResultFalse);
}

TEST_F (WindowsEditor, ADoubleClickIsTimedByThePressesNotByWhenTheHostDispatchesThem)
{
	ASSERT_NO_FATAL_FAILURE (open ());
	ASSERT_TRUE (waitDrawn ());
	const CPoint value = layout.find (kPeakCeilingId, "CParamDisplay").getCenter ();
	// Presses queued as the system queues them, each with the time it was queued at.
	auto pressAndRelease = [&] {
		const LPARAM where = MAKELPARAM (static_cast<int> (value.x), static_cast<int> (value.y));
		PostMessageW (editorWindow (), WM_LBUTTONDOWN, MK_LBUTTON, where);
		PostMessageW (editorWindow (), WM_LBUTTONUP, 0, where);
	};
	// Typing '7' is accepted only while a text field is open, so this probe tells whether one
	// opened. Escape then closes the field without an edit.
	auto fieldOpened = [&] {
		const bool opened = view->onKeyDown (u'7', 0, 0) == kResultTrue;
		if (opened)
			view->onKeyDown (0, KEY_ESCAPE, 0);
		return opened;
	};
	// A quick pair: its presses less than the double-click time (500 ms) apart by the clock around
	// them. On a loaded machine the 30 ms between them may stretch: such a pair, dispatched and
	// closed as whatever it was, is pressed again.
	auto quickPair = [&] (std::chrono::milliseconds between, const std::function<void ()>& whileWaiting) {
		for (int attempt = 0; attempt < 5; ++attempt)
		{
			const auto begin = std::chrono::steady_clock::now ();
			pressAndRelease ();
			whileWaiting ();
			pressAndRelease ();
			if (std::chrono::steady_clock::now () - begin < between + 350ms)
				return true;
			KVTest::pumpFor (600ms);
			fieldOpened ();
		}
		return false;
	};
	// The second press of a quick pair waits while the host's loop is busy.
	ASSERT_TRUE (quickPair (30ms, [] { KVTest::pumpFor (30ms); }));
	// Sleep blocks the thread without dispatching, so all four queued messages are dispatched
	// together afterwards.
	Sleep (800);
	KVTest::pumpFor (60ms);
	EXPECT_TRUE (fieldOpened ()) << "pressed 30 ms apart, dispatched 800 ms apart: a double-click";
	// A slow pair that the busy host dispatches at once.
	pressAndRelease ();
	Sleep (800);
	pressAndRelease ();
	KVTest::pumpFor (60ms);
	EXPECT_FALSE (fieldOpened ()) << "pressed 800 ms apart, dispatched together: two clicks";
	// The pause keeps the slow pair's last press from pairing with the next quick pair.
	KVTest::pumpFor (600ms);
	ASSERT_TRUE (quickPair (0ms, [] {}));
	KVTest::pumpFor (60ms);
	EXPECT_TRUE (fieldOpened ());
}

TEST_F (WindowsEditor, AnOpenTextFieldGetsTheKeysThatAHostKeepingTheFocusReceives)
{
	ASSERT_NO_FATAL_FAILURE (open ());
	ASSERT_TRUE (waitDrawn ());
	const CPoint value = layout.find (kPeakCeilingId, "CParamDisplay").getCenter ();
	// Keys as the system queues them for the focused window, which the host keeps for itself.
	auto hostKey = [&] (WPARAM vk) {
		// Posted to the host's own window, which keeps the focus, rather than to the editor's
		// window.
		const LPARAM scan = static_cast<LPARAM> (MapVirtualKeyW (static_cast<UINT> (vk), MAPVK_VK_TO_VSC)) << 16;
		PostMessageW (host->get (), WM_KEYDOWN, vk, scan | 1);
		PostMessageW (host->get (), WM_KEYUP, vk, scan | 1 | (1u << 30) | (1u << 31));
		KVTest::pumpFor (20ms);
	};
	// Three rounds: open a field, type 99, then Escape. None of these keys may reach the host, and
	// no edit may follow.
	for (int i = 0; i < 3; ++i)
	{
		handler->clear ();
		doubleClick (value);
		// The host takes the focus back while the field is open.
		SetFocus (host->get ());
		for (WPARAM vk : {WPARAM ('9'), WPARAM ('9'), WPARAM (VK_ESCAPE)})
			hostKey (vk);
		EXPECT_TRUE (host->keys.empty ()) << i << ": the open field took them";
		EXPECT_TRUE (handler->calls ().empty ()) << i << ": Escape dropped the text";
	}
	doubleClick (value);
	SetFocus (host->get ());
	// The same -3 dB as the typed test, sent this time through the host's window.
	for (WPARAM vk : {WPARAM (VK_OEM_MINUS), WPARAM ('3'), WPARAM (VK_RETURN)})
		hostKey (vk);
	EXPECT_EQ (handler->calls (), gesture (kPeakCeilingId, 0.75)) << "Enter applies -3 dB";
	hostKey ('7');
	// Once the field is closed, the host's window receives its keys again.
	EXPECT_FALSE (host->keys.empty ()) << "closed, the keys are the host's again";
}
