// The gain-reduction meter, its readout and the level history in the built bundle's editor, in
// a real X server (the one that window_tests.cpp starts for the whole program), with the
// plug-in's processor running and its values reaching the controller as a host delivers them.
#include "audiofeed.h"
#include "layout.h"
#include "plugframe.h"
#include "pluginhost.h"
#include "x11support.h"

#include "audiotestfiles.h"
#include "demo.h"
#include "minijson.h"
#include "plugfixture.h"
#include "plugparamids.h"
#include "programrunner.h"

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "vstgui/lib/controls/clevelhistory.h"
#include "vstgui/plugin-bindings/vst3editor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <chrono>
#include <filesystem>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace std::chrono_literals;
using KVTest::AudioFeed;
using KVTest::EditorLayout;
using KVTest::Image;
using VSTGUI::CPoint;
using VSTGUI::CRect;

namespace {

/** One plug-in instance with its processor fed by the test and one editor window. */
class MeterFixture : public testing::Test, protected KVTest::PluginHost
{
protected:
	void SetUp () override
	{
		display = std::make_unique<KVTest::X11Display> ();
		ASSERT_TRUE (display->ok ()) << "no connection to the test's X server";
		std::string error;
		module = kvhost::Module::open (kvtest::bundlePath (), error);
		ASSERT_TRUE (module) << error;
		ASSERT_NO_FATAL_FAILURE (createPlugin (new kvhost::ComponentHandler));
		ASSERT_TRUE (EditorLayout::read (kvtest::bundlePath () + "/Contents/Resources/plug.uidesc", layout, error))
		    << error;
		ASSERT_FALSE (layout.reductionMeter.isEmpty ());
		ASSERT_FALSE (layout.reductionReadout.isEmpty ());
		ASSERT_FALSE (layout.historyPlot.isEmpty ());
		feed = std::make_unique<AudioFeed> (*plugin);
		ASSERT_TRUE (feed->ok ());
	}

	void TearDown () override
	{
		if (view)
		{
			view->removed ();
			view->setFrame (nullptr);
			view = nullptr;
			display->destroyWindow (parent);
		}
		feed.reset ();
		releasePlugin ();
	}

	void open (double scale = 1.)
	{
		view = owned (controller->createView ("editor"));
		ASSERT_TRUE (view);
		if (scale != 1.)
		{
			FUnknownPtr<IPlugViewContentScaleSupport> scaling (view);
			ASSERT_TRUE (scaling);
			ASSERT_EQ (scaling->setContentScaleFactor (static_cast<float> (scale)), kResultTrue);
		}
		this->scale = scale;
		ViewRect size;
		view->getSize (&size);
		width = size.getWidth ();
		height = size.getHeight ();
		view->setFrame (frame);
		parent = display->createWindow (0, 0, width, height);
		ASSERT_EQ (view->attached (reinterpret_cast<void*> (static_cast<uintptr_t> (parent)),
		                           kPlatformTypeX11EmbedWindowID),
		           kResultOk);
		frame->runFor (200ms);
	}

	Image shot () { return display->screenshot (parent, width, height); }
	CRect scaled (CRect r) const { return r.scale (scale); }

	/** A view of the open editor (the editor's own objects, from the bundle's module). */
	template <class View>
	View* find () const
	{
		auto* editor = static_cast<VSTGUI::VST3Editor*> (view.get ());
		View* found = nullptr;
		if (editor->getFrame ())
			editor->getFrame ()->forEachChild (
			    [&] (VSTGUI::CView* v) {
				    if (!found)
					    found = dynamic_cast<View*> (v);
			    },
			    true);
		return found;
	}

	/** Whether the reduction meter shows a lit (or a dark) segment dB below its top. */
	bool segmentAt (const Image& image, double dB, bool lit) const
	{
		return image.countColorIn (layout.reductionMeterPixel (dB, scale), lit ? layout.reductionOn : layout.reductionOff,
		                           12) == 1;
	}

	void click (CPoint p)
	{
		display->moveTo (static_cast<int> (p.x * scale), static_cast<int> (p.y * scale));
		display->press ();
		display->release ();
		frame->runFor (60ms);
	}

	std::unique_ptr<KVTest::X11Display> display;
	IPtr<KVTest::TestPlugFrame> frame {owned (new KVTest::TestPlugFrame)};
	EditorLayout layout;
	std::unique_ptr<AudioFeed> feed;
	IPtr<IPlugView> view;
	xcb_window_t parent {0};
	int width {0};
	int height {0};
	double scale {1.};
};

/** The number in a readout's text ("-6.1 dB"). */
double shownDecibels (const std::string& text) { return std::strtod (text.data (), nullptr); }

/** The largest gain reduction in the renderer's summary of a file. */
double renderedReduction (const testaudio::Audio& audio)
{
	const auto folder = kvtest::makeTempFolder ("kv-meter-render-");
	const std::string in = folder + "/sine.wav";
	EXPECT_TRUE (testaudio::writeFile (in, audio));
	const auto result = testaudio::runProgram (KV_RENDER_PROGRAM,
	                                           {"--plugin", kvtest::bundlePath (), "--json", in, folder + "/out.wav"},
	                                           folder);
	std::error_code ec;
	std::filesystem::remove_all (folder, ec);
	EXPECT_EQ (result.status, 0) << result.err;
	return minijson::parse (result.out)["gain_reduction"]["max_db"].num ();
}

class SineOverTheCeiling : public MeterFixture, public testing::WithParamInterface<double>
{
};

} // namespace

TEST_P (SineOverTheCeiling, ReadsSixDecibelsOfReductionOnTheMeterInTheReadoutAndInTheRenderersSummary)
{
	// Full scale against the default ceiling of -6 dB, gain 0 dB.
	ASSERT_NO_FATAL_FAILURE (open (GetParam ()));
	feed->setSignal (AudioFeed::sine (1.0));
	ASSERT_TRUE (feed->start (frame));
	frame->runFor (1500ms);
	feed->stop ();
	frame->runFor (100ms);

	auto* meter = find<VSTGUI::CGainReductionMeter> ();
	auto* readout = find<VSTGUI::CGainReductionReadout> ();
	ASSERT_TRUE (meter && readout);
	EXPECT_NEAR (meter->getShownReduction (), 6., 0.5);
	EXPECT_NEAR (readout->getHeldReduction (), 6., 0.5) << readout->getText ();
	EXPECT_NEAR (shownDecibels (readout->getText ()), -6., 0.5) << readout->getText ();

	// The bar ends between 5.5 and 6.5 dB: lit above, dark below, each at its own colour.
	const Image image = shot ();
	EXPECT_TRUE (segmentAt (image, 5.5 - 0.3, true));
	EXPECT_TRUE (segmentAt (image, 6.5 + 0.3, false));
	EXPECT_TRUE (segmentAt (image, 0.3, true));
	EXPECT_TRUE (segmentAt (image, layout.reductionRange - 0.3, false));
	EXPECT_GT (image.countDistinctColors (scaled (layout.reductionReadout)), 4) << "the readout shows its text";

	testaudio::Audio audio;
	const int frames = 2 * 44100;
	for (int i = 0; i < frames; ++i)
		for (int c = 0; c < 2; ++c)
			audio.samples.push_back (AudioFeed::sine (1.0) (i, c));
	const double rendered = renderedReduction (audio);
	EXPECT_NEAR (rendered, 6., 0.5);
	EXPECT_NEAR (rendered, readout->getHeldReduction (), 0.5) << "the editor and the renderer agree";
}

INSTANTIATE_TEST_SUITE_P (Zoom, SineOverTheCeiling, testing::Values (1., 2.),
                          [] (const auto& info) { return info.param == 1. ? "at100" : "at200"; });

TEST_F (MeterFixture, BypassShowsNoReductionAndAClickOnTheReadoutStartsItAgain)
{
	ASSERT_NO_FATAL_FAILURE (open ());
	feed->setSignal (AudioFeed::sine (1.0));
	const auto started = std::chrono::steady_clock::now ();
	ASSERT_TRUE (feed->start (frame));
	frame->runFor (800ms);
	auto* meter = find<VSTGUI::CGainReductionMeter> ();
	auto* readout = find<VSTGUI::CGainReductionReadout> ();
	ASSERT_TRUE (meter && readout);
	ASSERT_GT (meter->getLitSegments (), 0);

	const std::string held = readout->getText ();
	EXPECT_NEAR (shownDecibels (held), -6., 0.5) << held;

	feed->setParameter (kBypassId, 1.);
	frame->runFor (300ms);
	EXPECT_EQ (meter->getLitSegments (), 0);
	const Image bypassed = shot ();
	EXPECT_EQ (bypassed.countColorIn (scaled (layout.reductionMeter), layout.reductionOn, 12), 0) << "no segment lit";
	// It holds the largest for its hold time (3 s), which a loaded machine may have used up since
	// the values began: measured, not assumed.
	const std::string shown = readout->getText ();
	const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now () - started).count ();
	if (seconds < readout->getHoldTime ())
		EXPECT_EQ (shown, held) << "the largest of the last seconds stays";
	else
		std::cout << "the hold time had passed " << seconds << " s after the values began: \"" << shown
		          << "\" not held against \"" << held << "\"\n";
	click (layout.reductionReadout.getCenter ());
	EXPECT_EQ (readout->getText (), "0.0 dB");
	frame->runFor (100ms);
	EXPECT_GT (shot ().countDifferences (bypassed, scaled (layout.reductionReadout)), 0) << "and shows it";
}

TEST_F (MeterFixture, TheHistoryScrollsWhileValuesArriveAndStandsStillWhenTheyStop)
{
	using Clock = std::chrono::steady_clock;
	ASSERT_NO_FATAL_FAILURE (open ());
	auto* history = find<VSTGUI::CLevelHistory> ();
	ASSERT_TRUE (history);
	const CRect plot = layout.historyPlot;
	const double period = history->getSeconds () / plot.getWidth ();

	// Each step of the history, timed: the callback of the loop in which it added columns (the view
	// reads the clock within it), and the count after it. On a loaded machine the loop's rounds
	// come late and the history adds the columns of the time that passed: that time is measured
	// here, not assumed from how long the loop was asked to run.
	struct Step
	{
		int64_t columns;
		Clock::time_point begin, end;
	};
	std::vector<Step> steps;
	int64_t counted = history->getColumnCount ();
	frame->setObserver ([&] (const void*, bool, std::chrono::nanoseconds, std::chrono::nanoseconds wall) {
		const auto end = Clock::now ();
		if (history->getColumnCount () != counted)
			steps.push_back ({counted = history->getColumnCount (), end - wall, end});
	});
	struct Unobserve
	{
		KVTest::TestPlugFrame& frame;
		~Unobserve () { frame.setObserver (nullptr); }
	} unobserve {*frame};

	feed->setSignal (AudioFeed::tremolo (1.0));
	ASSERT_TRUE (feed->start (frame));
	frame->runFor (1500ms);

	// The picture moves left as a whole, by the columns of the time that passed.
	ASSERT_FALSE (steps.empty ());
	const Step first = steps.back ();
	const int64_t columns0 = history->getColumnCount ();
	ASSERT_EQ (columns0, first.columns);
	const Image a = shot ();
	frame->runFor (300ms);
	const Image b = shot ();
	const Step last = steps.back ();
	const auto moved = history->getColumnCount () - columns0;
	ASSERT_EQ (moved, last.columns - first.columns);
	// A step adds the columns due at its time, so the count follows the clock to within a column
	// from step to step.
	const auto seconds = [] (Clock::duration d) { return std::chrono::duration<double> (d).count (); };
	const double least = seconds (last.begin - first.end) / period - 1.;
	const double most = seconds (last.end - first.begin) / period + 1.;
	EXPECT_GE (static_cast<double> (moved), least) << "between steps " << seconds (last.begin - first.end) << " s apart";
	EXPECT_LE (static_cast<double> (moved), most) << "between steps " << seconds (last.end - first.begin) << " s apart";
	EXPECT_GT (moved, 0);
	// The shots may fall a step before or after the counts: the best of the nearby shifts.
	const auto [shift, differing] = b.leftShiftSince (a, CRect (plot).inset (1., 1.), static_cast<int> (moved) + 20);
	EXPECT_EQ (differing, 0) << "what was drawn moved as it was";
	EXPECT_NEAR (shift, static_cast<double> (moved), 6.) << "by the columns added";
	EXPECT_GT (a.countDistinctColors (plot), 4) << "levels drawn over the plot's ground, grid and ceiling";

	// A quarter of a second without values, and it stops (however late the loop's rounds come).
	feed->stop ();
	frame->runFor (600ms);
	EXPECT_TRUE (frame->runUntil ([&] { return !history->isRunning (); }));
	const int64_t stopped = history->getColumnCount ();
	const Image c = shot ();
	frame->runFor (800ms);
	EXPECT_EQ (history->getColumnCount (), stopped);
	EXPECT_EQ (shot ().countDifferences (c, plot), 0) << "no values: it stands still";

	ASSERT_TRUE (feed->start (frame));
	EXPECT_TRUE (frame->runUntil ([&] { return history->getColumnCount () > stopped + 20; }))
	    << "values again: it goes on";
	EXPECT_TRUE (history->isRunning ());
	EXPECT_GT (shot ().countDifferences (c, plot), 0);
}

TEST_F (MeterFixture, ScreenshotsWhileLimitingForPeopleToLookAt)
{
	// The renderer's drum-like demo, 4 dB into the -6 dB ceiling with a 200 ms release,
	// True Peak on.
	const auto demo = std::make_shared<kvrender::DemoSource> ();
	feed->setSignal ([demo] (int64_t frame, int channel) {
		const auto& s = demo->interleaved ();
		return s[static_cast<size_t> ((frame % demo->frames ()) * 2 + channel)];
	});
	feed->setParameter (kGainId, 24. / 40.);
	feed->setParameter (kReleaseId, std::log (200. / 50.) / std::log (100.));
	feed->setParameter (kTruePeakId, 1.);
	std::filesystem::create_directories (KV_ARTIFACTS_DIR);
	for (auto [zoom, seconds, file] : {std::tuple {1., 6000ms, "editor_limiting.png"}, {2., 2500ms, "editor_limiting_2x.png"}})
	{
		ASSERT_NO_FATAL_FAILURE (open (zoom));
		ASSERT_TRUE (feed->start (frame));
		frame->runFor (seconds);
		const std::string path = std::string (KV_ARTIFACTS_DIR) + "/" + file;
		EXPECT_TRUE (shot ().savePng (path));
		std::cout << "editor screenshot: " << path << "\n";
		feed->stop ();
		view->removed ();
		view->setFrame (nullptr);
		view = nullptr;
		display->destroyWindow (parent);
	}
}
