// The gain-reduction meter and the level history in the built Windows bundle's editor (under
// Wine with an X server in this project's tests), with the plug-in's processor running between
// the host's messages and its values reaching the controller as a host delivers them.
#include "audiofeed.h"
#include "layout.h"
#include "pluginhost.h"
#include "win32support.h"

#include "plugfixture.h"
#include "plugparamids.h"

#include "pluginterfaces/gui/iplugview.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace std::chrono_literals;
using KVTest::AudioFeed;
using KVTest::EditorLayout;
using KVTest::Image;
using VSTGUI::CRect;

namespace {

class WindowsMeters : public testing::Test, protected KVTest::PluginHost
{
protected:
	void SetUp () override
	{
		std::string error;
		module = kvhost::Module::open (kvtest::bundlePath (), error);
		ASSERT_TRUE (module) << error;
		ASSERT_NO_FATAL_FAILURE (createPlugin (new kvhost::ComponentHandler));
		ASSERT_TRUE (EditorLayout::read (kvtest::bundlePath () + "/Contents/Resources/plug.uidesc", layout, error))
		    << error;
		feed = std::make_unique<AudioFeed> (*plugin);
		ASSERT_TRUE (feed->ok ());
		view = owned (controller->createView ("editor"));
		ASSERT_TRUE (view);
		ViewRect size;
		view->getSize (&size);
		host = std::make_unique<KVTest::HostWindow> (0, 0, size.getWidth (), size.getHeight ());
		// No plug frame: these tests never resize, and the window needs nothing else of the host.
		ASSERT_EQ (view->attached (host->get (), kPlatformTypeHWND), kResultOk);
	}

	void TearDown () override
	{
		if (view)
			view->removed ();
		view = nullptr;
		host.reset ();
		feed.reset ();
		releasePlugin ();
	}

	/** The host's loop: messages, and the audio blocks as their time comes. */
	void run (std::chrono::milliseconds duration)
	{
		const auto until = std::chrono::steady_clock::now () + duration;
		while (std::chrono::steady_clock::now () < until)
		{
			feed->runDue ();
			KVTest::pumpFor (5ms);
		}
	}

	/** Whether the reduction meter shows a lit (or a dark) segment dB below its top. */
	bool segmentAt (const Image& image, double dB, bool lit) const
	{
		return image.countColorIn (layout.reductionMeterPixel (dB), lit ? layout.reductionOn : layout.reductionOff, 12) == 1;
	}

	KVTest::GdiplusUser gdiplus; // the screenshot's PNG writer
	EditorLayout layout;
	std::unique_ptr<AudioFeed> feed;
	IPtr<IPlugView> view;
	std::unique_ptr<KVTest::HostWindow> host;
};

} // namespace

TEST_F (WindowsMeters, ASineSixDecibelsOverTheCeilingEndsTheBarAtSixDecibels)
{
	feed->setSignal (AudioFeed::sine (1.0));
	feed->start ();
	run (1500ms);
	const Image image = host->screenshot ();
	image.savePng (std::string (KV_ARTIFACTS_DIR) + "/editor_win_limiting.png");
	EXPECT_TRUE (segmentAt (image, 5.5 - 0.3, true));
	EXPECT_TRUE (segmentAt (image, 6.5 + 0.3, false));

	feed->setParameter (kBypassId, 1.);
	run (300ms);
	EXPECT_EQ (host->screenshot ().countColorIn (layout.reductionMeter, layout.reductionOn, 12), 0) << "bypass: none";
}

TEST_F (WindowsMeters, TheHistoryScrollsWhileValuesArriveAndStandsStillWhenTheyStop)
{
	const CRect plot = layout.historyPlot;
	feed->setSignal (AudioFeed::tremolo (1.0));
	feed->start ();
	run (1500ms);
	const auto begin = std::chrono::steady_clock::now ();
	const Image a = host->screenshot ();
	run (300ms);
	const Image b = host->screenshot ();
	EXPECT_GT (a.countDistinctColors (plot), 4) << "levels drawn over the plot's ground, grid and ceiling";
	// What was drawn moves left as a whole: some shift leaves no pixel different. The shift is
	// looked for among the columns of the time that passed between the screenshots (measured: a
	// loaded machine stretches the 300 ms), with a margin for the step that each may lag.
	ASSERT_GT (layout.historySeconds, 0.);
	const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now () - begin).count ();
	const int most = static_cast<int> ((seconds + 0.3) * plot.getWidth () / layout.historySeconds);
	ASSERT_LT (most, plot.getWidth () / 2) << seconds << " s between the screenshots: too long to find the shift";
	const auto [shift, differing] = b.leftShiftSince (a, CRect (plot).inset (1., 1.), most);
	EXPECT_EQ (differing, 0) << "what was drawn moved as it was";
	EXPECT_GT (shift, 5) << "it moved";

	feed->stop ();
	run (600ms);
	const Image c = host->screenshot ();
	run (800ms);
	EXPECT_EQ (host->screenshot ().countDifferences (c, plot), 0) << "no values: it stands still";
}
