// The gain-reduction meter, its readout and the level history without a window (their time
// given by the test), the pixel moves that the history's scrolling rests on, and how dirty
// areas merge.
#include "headless.h"

#include "vstgui/lib/controls/clevelhistory.h"
#include "vstgui/lib/platform/common/dirtyregion.h"
#include "vstgui/lib/platform/common/pixelscroll.h"
#include "vstgui/uidescription/uidescription.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using namespace VSTGUI;

namespace {

// The plug-in's scales: meters -60..0 dB, gain -20..+20 dB, ceiling -12..0 dB.
constexpr DbRange kLevels {-60., 0.};
constexpr DbRange kGain {-20., 20.};
constexpr DbRange kCeiling {-12., 0.};

// Maps -60..0 dB onto 0..1, so -6 dB gives 0.9. gainValue maps -20..+20 onto 0..1, so +4 dB gives
// 0.6.
float levelValue (double db) { return static_cast<float> (db / 60. + 1.); }
float gainValue (double db) { return static_cast<float> ((db + 20.) / 40.); }

/** Values as the editor's binding hands them over: input and output meter, gain, bypass. */
void feed (CLimiterDisplay& d, double inDb, double outDb, double gainDb = 0., bool bypass = false)
{
	// Anything at or below the floor is sent as 0. levelValue alone would go negative below -60;
	// -70 dB would give about -0.17.
	d.setTagValue (CLimiterDisplay::kInputLevel, inDb <= -60. ? 0.f : levelValue (inDb));
	d.setTagValue (CLimiterDisplay::kOutputLevel, outDb <= -60. ? 0.f : levelValue (outDb));
	d.setTagValue (CLimiterDisplay::kGain, gainValue (gainDb));
	d.setTagValue (CLimiterDisplay::kBypass, bypass ? 1.f : 0.f);
}

template <class View>
SharedPointer<View> make (const CRect& size = {0., 0., 16., 160.})
{
	// Binds input i to tag i, so setTagValue with an input's own number reaches it, and sets the
	// plug-in's scales.
	auto view = makeOwned<View> (size);
	for (int32_t i = 0; i < CLimiterDisplay::kNumInputs; ++i)
		view->setInputTag (static_cast<CLimiterDisplay::Input> (i), i);
	view->setLevelRange (kLevels);
	view->setGainRange (kGain);
	view->setCeilingRange (kCeiling);
	return view;
}

} // namespace

TEST (GainReduction, IsInputPlusGainMinusOutputAndNothingWhereThatSaysNothing)
{
	struct Case
	{
		const char* what;
		double in, out, gain;
		bool bypass;
		double expected;
	};
	// The reduction is input + gain - output, never below 0. The second case gives -10 + 8 + 6 =
	// 4, and the fourth gives -12 + 9 = -3, which becomes 0. The last would be -60 + 20 + 50 = 10,
	// but an input at its floor reads 0.
	for (const auto& c : {Case {"a sine 6 dB over a -6 dB ceiling", -0.1, -6.1, 0., false, 6.},
	                      Case {"the gain drives it", -10., -6., 8., false, 4.},
	                      Case {"below the ceiling: the output is as loud", -12., -12., 0., false, 0.},
	                      Case {"the output never counts as louder", -12., -9., 0., false, 0.},
	                      Case {"bypassed", -0.1, -6.1, 0., true, 0.},
	                      Case {"both meters at their floor", -60., -60., 0., false, 0.},
	                      Case {"the input at its floor, lifted by the gain", -60., -50., 20., false, 0.}})
	{
		auto meter = make<CGainReductionMeter> ();
		feed (*meter, c.in, c.out, c.gain, c.bypass);
		EXPECT_NEAR (meter->getReading ().reductionDb (), c.expected, 1e-4) << c.what;
	}
}

TEST (GainReduction, TheMeterLightsASegmentPerHalfDecibelFromTheTop)
{
	auto meter = make<CGainReductionMeter> ();
	// 40 segments over 20 dB makes 0.5 dB each. A reduction of 6.02 dB lights 12 segments and is
	// shown as 6.
	meter->setRange (20.);
	meter->setNbLed (40);
	feed (*meter, -0.1, -6.12);
	meter->update (0.);
	EXPECT_EQ (meter->getLitSegments (), 12);
	EXPECT_DOUBLE_EQ (meter->getShownReduction (), 6.);
	// A 40 dB reduction is past the 20 dB range, so every segment lights.
	feed (*meter, 0., -40.);
	meter->update (0.1);
	EXPECT_EQ (meter->getLitSegments (), 40) << "beyond the range: the whole bar";
	feed (*meter, -0.1, -6.1, 0., true);
	meter->update (0.2);
	EXPECT_EQ (meter->getLitSegments (), 0);
}

TEST (GainReduction, TheReadoutHoldsTheLargestForItsHoldTimeAndAClickStartsAgain)
{
	auto readout = make<CGainReductionReadout> ();
	readout->setHoldTime (3.);
	EXPECT_EQ (readout->getText (), "0.0 dB");
	double t = 0.;
	// Feeds, then updates at t, then advances 25 ms, so 40 ticks make one second.
	auto tick = [&] (double in, double out) {
		feed (*readout, in, out);
		readout->update (t);
		t += 0.025; // the frame's redraw rate
	};
	for (int i = 0; i < 40; ++i)
		tick (-0.1, -6.1);
	EXPECT_NEAR (readout->getHeldReduction (), 6., 1e-4);
	EXPECT_EQ (readout->getText (), "-6.0 dB");
	// The readings now give a 2 dB reduction. The 6 dB peak was last seen near 0.975 s, so with a
	// 3 s hold it should stay until about 3.975 s. The next 8 ticks go past that.
	while (t < 3.9)
		tick (-4., -6.);
	EXPECT_NEAR (readout->getHeldReduction (), 6., 1e-4) << "held for three seconds";
	for (int i = 0; i < 8; ++i)
		tick (-4., -6.);
	EXPECT_NEAR (readout->getHeldReduction (), 2., 1e-4) << "then the current reduction";

	for (int i = 0; i < 8; ++i)
		tick (-0.1, -10.1);
	CPoint where;
	// The click replaces the held peak with the current 10 dB reduction.
	EXPECT_EQ (readout->onMouseDown (where, CButtonState (kLButton)), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
	EXPECT_NEAR (readout->getHeldReduction (), 10., 1e-4) << "a click starts from the current one";
	tick (-6., -6.);
	tick (-6., -6.);
	EXPECT_NEAR (readout->getHeldReduction (), 10., 1e-4);
	EXPECT_EQ (readout->onMouseDown (where, CButtonState (kLButton)), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
	// The second click comes after 0 dB readings, so the text restarts at "0.0 dB"; held
	// reductions show as negative dB.
	EXPECT_EQ (readout->getText (), "0.0 dB");
}

TEST (GainReduction, TheReadoutSkipsTheMomentWhenTheInputMeterRisesBeforeTheOutputMeter)
{
	// At an onset the input meter leads the delayed output for a block or two: as the plug-in
	// reports a sine that starts 6 dB over the ceiling, block by block.
	auto readout = make<CGainReductionReadout> ();
	double t = 0.;
	// The block reductions run 10.3, 7.2, 6.5, 6.2, 6.1, 6.1, 6.1, 6.1 dB. The held value must
	// land near 6, so the early 10.3 and 7.2 dB must not be held.
	for (auto [in, out] : {std::pair {-60., -60.}, {-8.6, -18.9}, {-4.2, -11.4}, {-2.3, -8.8}, {-1.5, -7.7},
	                       {-0.9, -7.0}, {-0.5, -6.6}, {-0.4, -6.5}, {-0.2, -6.3}})
	{
		feed (*readout, in, out);
		readout->update (t);
		t += 0.025;
	}
	EXPECT_LT (readout->getHeldReduction (), 6.5) << readout->getText ();
	EXPECT_GT (readout->getHeldReduction (), 5.5) << readout->getText ();

	// A busy host's loop updates it far apart: the reading at the onset is one moment all the same.
	for (double step : {0.1, 0.2, 0.5})
	{
		auto late = make<CGainReductionReadout> ();
		t = 0.;
		// Only four updates: the second still reads 10.3 dB, however far apart the updates are.
		for (auto [in, out] : {std::pair {-60., -60.}, {-8.6, -18.9}, {-0.4, -6.5}, {-0.2, -6.3}})
		{
			feed (*late, in, out);
			late->update (t);
			t += step;
		}
		EXPECT_LT (late->getHeldReduction (), 6.5) << late->getText () << ", updates " << step << " s apart";
		EXPECT_GT (late->getHeldReduction (), 5.5) << late->getText () << ", updates " << step << " s apart";
	}
}

TEST (LevelHistory, StepsAtTheRateOfItsClockWhileLevelsArriveAndStandsStillWithout)
{
	// 600 columns of one unit for 6 s: a column every 10 ms.
	auto history = make<CLevelHistory> (CRect (0., 0., 630., 100.));
	// The 30-unit scale comes off the 630 width, which leaves the 600-column plot.
	history->setScaleWidth (30.);
	history->setSeconds (6.);
	// Time starts at 100 s, not 0, so nothing can rely on a zero clock.
	double t = 100.;
	// Runs 25 ms frames for the given seconds and feeds values every arrivalEvery seconds, where 0
	// means never. It returns how many columns were added.
	auto columnsAfter = [&] (double seconds, double arrivalEvery) {
		const int64_t before = history->getColumnCount ();
		double nextArrival = t;
		for (const double end = t + seconds; t < end; t += 0.025)
		{
			if (arrivalEvery > 0. && t >= nextArrival)
			{
				feed (*history, -3., -6.);
				nextArrival += arrivalEvery;
			}
			history->update (t);
		}
		return history->getColumnCount () - before;
	};
	// Columns come in steps of kStepSeconds: some may still wait at the end of a stretch.
	const double step = CLevelHistory::kStepSeconds / 0.01 + 2.;
	EXPECT_NEAR (columnsAfter (2., 0.012), 200, step) << "values every block";
	EXPECT_TRUE (history->isRunning ());
	EXPECT_NEAR (columnsAfter (2., 0.2), 200, step) << "values in bursts: the same steady rate";
	const int64_t stopped = columnsAfter (2., 0.);
	// After the values stop, only up to kPauseAfter's worth of columns, plus 3, may still come.
	EXPECT_LE (stopped, CLevelHistory::kPauseAfter / 0.01 + 3) << "no values: it stands still";
	EXPECT_FALSE (history->isRunning ());
	EXPECT_EQ (columnsAfter (1., 0.), 0);
	// Half a second gives 50 columns. The 3 s stretch without values adds none afterwards.
	EXPECT_NEAR (columnsAfter (0.5, 0.012), 50, step) << "values again: on from now, nothing caught up";
}

TEST (PixelScroll, MovesTheWholePixelsInsideTheRectAndNamesTheStripLeftUncovered)
{
	// A rect at scale 1.5 from 1.0 to 7.0 units: whole pixels 2 to 10 (1.5 and 10.5 are cut).
	auto scroll = PixelScroll::make (CRect (1., 0., 7., 2.), CPoint (-2., 0.), 1.5, 12, 3);
	ASSERT_TRUE (scroll);
	EXPECT_EQ (scroll->area (), CRect (2., 0., 10., 3.));
	EXPECT_EQ (scroll->dx (), -3);
	// Pixels 5 to 10 move onto 2 to 7, which leaves 7 to 10 to be drawn anew.
	EXPECT_EQ (scroll->source (), CRect (5., 0., 10., 3.));
	EXPECT_EQ (scroll->destination (), CRect (2., 0., 7., 3.));
	ASSERT_EQ (scroll->uncovered ().size (), 1u);
	EXPECT_EQ (scroll->uncovered ()[0], CRect (7., 0., 10., 3.));

	std::vector<uint32_t> pixels (12 * 3);
	// Each pixel holds its own index, so every move can be traced. A row is 12 pixels of 4 bytes.
	std::iota (pixels.begin (), pixels.end (), 0u);
	const auto before = pixels;
	scroll->apply (reinterpret_cast<uint8_t*> (pixels.data ()), 12 * 4);
	for (int y = 0; y < 3; ++y)
		for (int x = 0; x < 12; ++x)
		{
			// Columns 2 to 6 take the pixel 3 to their right. All others, the uncovered 7 to 9
			// among them, keep their old value.
			const uint32_t expected = (x >= 2 && x < 7) ? before[y * 12 + x + 3] : before[y * 12 + x];
			EXPECT_EQ (pixels[y * 12 + x], expected) << x << "," << y;
		}

	// Units 1.1 to 1.4 at scale 1 hold no whole pixel, so no scroll is made.
	EXPECT_FALSE (PixelScroll::make (CRect (1.1, 0., 1.4, 2.), CPoint (-1., 0.), 1., 12, 3)) << "no whole pixel";
	// A 9-unit move across a 4-wide area leaves nothing to copy, so the whole area is uncovered.
	auto far = PixelScroll::make (CRect (0., 0., 4., 2.), CPoint (-9., 0.), 1., 12, 3);
	ASSERT_TRUE (far);
	EXPECT_TRUE (far->destination ().isEmpty ());
	EXPECT_EQ (far->uncovered (), std::vector<CRect> {CRect (0., 0., 4., 2.)}) << "moved out: all new";
}

TEST (DirtyRegion, ManyAreasMergeWhereTheyAreCloseAndFarOnesStayApart)
{
	DirtyRegion region;
	// Two meters at the window's edges and small changes next to each other in between.
	region.add (CRect (10., 100., 26., 270.), 1000., 500.);
	region.add (CRect (970., 100., 986., 270.), 1000., 500.);
	for (int i = 0; i < 10; ++i)
		region.add (CRect (400. + i * 12., 40., 410. + i * 12., 50.), 1000., 500.);
	auto rects = region.take ();
	EXPECT_LE (rects.size (), DirtyRegion::kMaxRects);
	double area = 0.;
	for (auto& r : rects)
		area += r.getWidth () * r.getHeight ();
	// The bound is two 16 x 170 meters plus a 130 x 10 band; the small changes span only 118 x 10.
	// One rectangle joining the two meters would span about 976 x 170.
	EXPECT_LT (area, 2 * 16 * 170 + 130 * 10 + 1) << "no union across the window";
}

TEST (UIDescription, TheLimiterDisplaysReadTheTagsAndScalesTheirAttributesName)
{
	// The meter names no ceiling tag, so that input stays -1. The readout names only the input
	// level.
	const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<vstgui-ui-description version="1">
	<control-tags>
		<control-tag name="Gain" tag="2"/><control-tag name="VuIn" tag="5"/><control-tag name="VuOut" tag="6"/>
		<control-tag name="Ceiling" tag="1"/><control-tag name="Bypass" tag="10"/>
	</control-tags>
	<template name="view" class="CViewContainer" size="400, 300">
		<view class="CGainReductionMeter" origin="0, 0" size="16, 160" range="24" num-led="48"
		      input-level-tag="VuIn" output-level-tag="VuOut" gain-tag="Gain" bypass-tag="Bypass"
		      level-range="-60, 0" gain-range="-20, 20"/>
		<view class="CGainReductionReadout" origin="20, 0" size="60, 16" hold-time="2" input-level-tag="VuIn"/>
		<view class="CLevelHistory" origin="0, 170" size="330, 100" seconds="3" scale-width="30"
		      display-range="-48, 12" ceiling-tag="Ceiling" ceiling-range="-12, 0"/>
	</template>
</vstgui-ui-description>)";
	auto description = UIDescription::fromText (xml);
	ASSERT_TRUE (description && description->parse ());
	KVTest::RecordingController controller;
	// Passing false takes over the created view's reference.
	SharedPointer<CView> root (description->createView ("view", &controller), false);
	auto* container = root ? root->asViewContainer () : nullptr;
	ASSERT_TRUE (container);
	ASSERT_EQ (container->getNbViews (), 3u);

	auto* meter = dynamic_cast<CGainReductionMeter*> (container->getView (0));
	ASSERT_TRUE (meter);
	EXPECT_EQ (meter->getTagOfInput (CLimiterDisplay::kInputLevel), 5);
	EXPECT_EQ (meter->getTagOfInput (CLimiterDisplay::kOutputLevel), 6);
	EXPECT_EQ (meter->getTagOfInput (CLimiterDisplay::kGain), 2);
	EXPECT_EQ (meter->getTagOfInput (CLimiterDisplay::kCeiling), -1) << "not named";
	EXPECT_EQ (meter->getTagOfInput (CLimiterDisplay::kBypass), 10);
	EXPECT_EQ (meter->getRange (), 24.);
	EXPECT_EQ (meter->getNbLed (), 48);
	// 0.9, 0.8 and 0.6 are -6 and -12 dB on the level range and +4 dB on the gain range, so -6 + 4
	// + 12 gives 10.
	meter->setTagValue (CLimiterDisplay::kInputLevel, 0.9f);
	meter->setTagValue (CLimiterDisplay::kOutputLevel, 0.8f);
	meter->setTagValue (CLimiterDisplay::kGain, 0.6f);
	EXPECT_NEAR (meter->getReading ().reductionDb (), -6. + 4. + 12., 1e-4);

	auto* readout = dynamic_cast<CGainReductionReadout*> (container->getView (1));
	ASSERT_TRUE (readout);
	EXPECT_EQ (readout->getHoldTime (), 2.);
	EXPECT_EQ (readout->getTagOfInput (CLimiterDisplay::kGain), -1);

	auto* history = dynamic_cast<CLevelHistory*> (container->getView (2));
	ASSERT_TRUE (history);
	EXPECT_EQ (history->getSeconds (), 3.);
	// The 30-unit scale comes off the 330 width, in the parent's coordinates at y 170.
	EXPECT_EQ (history->getPlotRect (), CRect (0., 170., 300., 270.));
	EXPECT_EQ (history->getTagOfInput (CLimiterDisplay::kCeiling), 1);
	// Half of the -12..0 ceiling range is -6 dB.
	history->setTagValue (CLimiterDisplay::kCeiling, 0.5f);
	EXPECT_NEAR (history->getReading ().ceilingDb, -6., 1e-6);
}
