// Controls driven through a frame without a window, as the platform layer drives them.
#include "headless.h"

#include "vstgui/lib/controls/cbuttons.h"
#include "vstgui/lib/controls/cknob.h"
#include "vstgui/lib/controls/ctextlabel.h"
#include "vstgui/lib/controls/cvumeter.h"

#include <gtest/gtest.h>

using namespace VSTGUI;
using KVTest::HeadlessFrame;
using KVTest::RecordingController;

namespace {

struct KnobFixture : testing::Test
{
	KnobFixture ()
	{
		knob = new CKnob (CRect (100, 100, 180, 180), &listener, 2, nullptr);
		knob->setValueNormalized (0.2f);
		frame->addView (knob);
	}
	void drag (CPoint from, std::initializer_list<CPoint> path, int32_t modifiers = 0)
	{
		frame->platformOnMouseDown (from, kLButton | modifiers);
		for (auto p : path)
			frame->platformOnMouseMoved (p, kLButton | modifiers);
		frame->platformOnMouseUp (path.size () ? *(path.end () - 1) : from, kLButton | modifiers);
	}
	static CPoint center () { return {140., 140.}; }

	HeadlessFrame frame;
	RecordingController listener {"knob"};
	CKnob* knob {nullptr};
};

} // namespace

TEST_F (KnobFixture, LinearModeFollowsVerticalAndHorizontalMovement)
{
	frame.editor.knobMode = kLinearMode;
	drag (center () + CPoint (0, -30), {center () + CPoint (0, -40), center () + CPoint (0, -70)});
	EXPECT_NEAR (knob->getValueNormalized (), 0.2f + 40.f / 200.f, 1e-5f)
	    << "a click does not jump; 200 pixels of movement are the whole range";
	EXPECT_EQ (listener.events.front (), "knob:begin");
	EXPECT_EQ (listener.events.back (), "knob:end");
	EXPECT_EQ (std::count (listener.events.begin (), listener.events.end (), "knob:changed"), 2);

	drag (center (), {center () + CPoint (-20, 0)});
	EXPECT_NEAR (knob->getValueNormalized (), 0.3f, 1e-5f) << "moving left turns it down";
}

TEST_F (KnobFixture, LinearModeWithShiftIsFinerAndNeverJumps)
{
	frame.editor.knobMode = kLinearMode;
	drag (center (), {center () + CPoint (0, -100)}, kShift);
	EXPECT_NEAR (knob->getValueNormalized (), 0.2f + 100.f / 2000.f, 1e-5f);

	// Shift let go mid-drag: the movement after it counts at full rate from where it was.
	frame->platformOnMouseDown (center (), kLButton | kShift);
	frame->platformOnMouseMoved (center () + CPoint (0, -100), kLButton | kShift);
	frame->platformOnMouseMoved (center () + CPoint (0, -100), kLButton);
	frame->platformOnMouseMoved (center () + CPoint (0, -120), kLButton);
	frame->platformOnMouseUp (center () + CPoint (0, -120), kLButton);
	EXPECT_NEAR (knob->getValueNormalized (), 0.25f + 0.05f + 0.1f, 1e-5f);
}

TEST_F (KnobFixture, CircularModeJumpsToTheClickedAngle)
{
	frame.editor.knobMode = kCircularMode;
	drag (center () + CPoint (0, -30), {});
	EXPECT_NEAR (knob->getValueNormalized (), 0.5f, 1e-5f) << "straight up is the middle";
	drag (center () + CPoint (30, 0), {center () + CPoint (-30, 0)});
	EXPECT_NEAR (knob->getValueNormalized (), 45.f / 270.f, 1e-5f) << "9 o'clock is 45 degrees in";
	drag (center () + CPoint (0, 30), {});
	EXPECT_NEAR (knob->getValueNormalized (), 0.f, 1e-5f)
	    << "the dead zone at the bottom snaps to the nearer end";
}

TEST_F (KnobFixture, RelativeCircularModeTurnsByTheAngleMoved)
{
	frame.editor.knobMode = kRelativCircularMode;
	drag (center () + CPoint (0, -30), {center () + CPoint (30, 0)});
	EXPECT_NEAR (knob->getValueNormalized (), 0.2f + 90.f / 270.f, 1e-4f);
}

TEST_F (KnobFixture, WheelAndResetToDefault)
{
	knob->setWheelInc (0.05f);
	EXPECT_TRUE (frame->platformOnMouseWheel (center (), kMouseWheelAxisY, 2.f, 0));
	EXPECT_NEAR (knob->getValueNormalized (), 0.3f, 1e-5f);
	EXPECT_EQ (listener.events, (std::vector<std::string> {"knob:begin", "knob:changed", "knob:end"}));
	knob->setDefaultValue (0.5f);
	frame->platformOnMouseDown (center (), kLButton | kControl);
	EXPECT_EQ (knob->getValue (), 0.5f);
	EXPECT_FALSE (knob->isEditing ());
}

TEST_F (KnobFixture, AnEditNeverStaysOpenWhenTheKnobLeavesTheWindow)
{
	frame->platformOnMouseDown (center (), kLButton);
	EXPECT_TRUE (knob->isEditing ());
	frame.close ();
	EXPECT_EQ (listener.events.back (), "knob:end");
}

TEST (OnOffButton, ClickTogglesAsOneEditAndTellsEveryListener)
{
	HeadlessFrame frame;
	RecordingController main ("main"), extra ("extra");
	auto* button = new COnOffButton (CRect (0, 0, 20, 20), &main, 4);
	button->registerControlListener (&extra);
	frame->addView (button);
	frame->platformOnMouseDown (CPoint (5, 5), kLButton);
	EXPECT_TRUE (button->isOn ());
	EXPECT_EQ (main.events, (std::vector<std::string> {"main:begin", "main:changed", "main:end"}));
	EXPECT_EQ (extra.events, (std::vector<std::string> {"extra:begin", "extra:changed", "extra:end"}));
	button->unregisterControlListener (&extra);
	frame->platformOnMouseDown (CPoint (5, 5), kRButton);
	EXPECT_TRUE (button->isOn ()) << "only the left button switches";
	frame->platformOnMouseDown (CPoint (5, 5), kLButton);
	EXPECT_FALSE (button->isOn ());
	EXPECT_EQ (extra.events.size (), 3u);
}

TEST (DisplayOnlyControls, TakeNoInputAndRedrawOnlyWhenTheirPictureChanges)
{
	HeadlessFrame frame;
	RecordingController listener;
	auto* below = new COnOffButton (CRect (0, 0, 50, 50), &listener, 1);
	auto* meter = new CVuMeter (CRect (0, 0, 50, 50), nullptr, nullptr, 10);
	auto* lamp = new CLamp (CRect (0, 0, 50, 50), 7);
	auto* label = new CTextLabel (CRect (0, 0, 50, 50), "x");
	frame->addView (below);
	frame->addView (meter);
	frame->addView (lamp);
	frame->addView (label);
	frame->platformOnMouseDown (CPoint (5, 5), kLButton);
	EXPECT_TRUE (below->isOn ()) << "a click goes through displays to the control below";

	meter->setDirty (false);
	meter->setValue (0.04f);
	EXPECT_EQ (meter->getLitSegments (), 0);
	EXPECT_FALSE (meter->isDirty ()) << "no segment changed";
	meter->setValue (0.06f);
	EXPECT_EQ (meter->getLitSegments (), 1);
	EXPECT_TRUE (meter->isDirty ());
	meter->setValue (1.f);
	EXPECT_EQ (meter->getLitSegments (), 10);

	lamp->setDirty (false);
	lamp->setValue (0.3f);
	EXPECT_FALSE (lamp->isDirty ());
	lamp->setValue (1.f);
	EXPECT_TRUE (lamp->isLit ());
	EXPECT_TRUE (lamp->isDirty ());
}
