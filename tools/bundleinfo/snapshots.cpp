/*
 * Draws the editor of a bundle's audio effect class into one PNG file per requested scale.
 * drawSnapshots opens the window system first, then the module, a plug-in instance and its
 * controller, and empties the snapshot folder. For each scale it creates a new view, sets its
 * content scale and reads its size. It then attaches the view to a window of that size, waits in
 * settled until the pixels stop changing, detaches the view and saves the picture.
 */
#include "snapshots.h"

#include "editorwindow.h"
#include "moduleinfo.h"

#include "kvhost/kvhost.h"

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <filesystem>

namespace kvbundle {

using namespace Steinberg;
using namespace std::chrono_literals;

namespace {

// Fewer colours than this is a window that the editor has not drawn (or drew empty).
constexpr int kFewestColours = 64;

/** The window's pixels once the editor has drawn and they stay the same for a while. */
KVTest::Image settled (EditorWindow& window)
{
	KVTest::Image last;
	// Runs events for 150 ms per round, up to 20 s. A capture is taken only when it equals the
	// previous one and has at least kFewestColours; after the time is up, the empty image tells
	// the caller the editor stayed blank.
	const auto until = std::chrono::steady_clock::now () + 20s;
	while (std::chrono::steady_clock::now () < until)
	{
		window.run (150ms);
		KVTest::Image now = window.capture ();
		const VSTGUI::CRect all (0, 0, now.width, now.height);
		if (!now.empty () && now.countDifferences (last, all) == 0 && now.countDistinctColors (all) >= kFewestColours)
			return now;
		last = std::move (now);
	}
	return {};
}

} // namespace

bool drawSnapshots (const std::string& bundle, const std::vector<double>& scaleFactors, std::string& error)
{
	auto window = EditorWindow::create (error);
	if (!window)
		return false;
	auto module = kvhost::Module::open (bundle, error);
	if (!module)
		return false;
	const kvhost::ClassRecord* effect = module->findCategory (kVstAudioEffectClass);
	if (!effect)
	{
		error = "the factory has no audio effect class";
		return false;
	}
	kvhost::PluginOptions options;
	options.componentClass = &effect->info.cid;
	auto plugin = kvhost::PluginInstance::create (module, error, options);
	if (!plugin)
		return false;
	if (!plugin->controller ())
	{
		error = "no edit controller: " + plugin->controllerNote ();
		return false;
	}

	namespace fs = std::filesystem;
	const fs::path folder = fs::u8path (bundle) / kSnapshotFolder;
	std::error_code ec;
	// Removing the folder first means that pictures at scales no longer requested do not stay
	// behind for moduleinfo.json to list.
	fs::remove_all (folder, ec);
	fs::create_directories (folder, ec);
	if (ec)
	{
		error = "cannot make " + folder.u8string () + ": " + ec.message ();
		return false;
	}

	for (const double scale : scaleFactors)
	{
		const std::string what = "the editor at scale " + std::to_string (scale);
		// A new view for each scale, released by IPtr at the end of the round, after detach has
		// removed it from its window.
		IPtr<IPlugView> view = owned (plugin->controller ()->createView (Vst::ViewType::kEditor));
		if (!view)
		{
			error = "the controller made no editor";
			return false;
		}
		FUnknownPtr<IPlugViewContentScaleSupport> scaling (view);
		// Scale 1 needs no scale support; any other scale fails the whole run when the view lacks
		// the interface or refuses the factor.
		if (scale != 1. && (!scaling || scaling->setContentScaleFactor (static_cast<float> (scale)) != kResultTrue))
		{
			error = what + ": the editor does not take the content scale factor";
			return false;
		}
		ViewRect size;
		// The size is read after the scale is set, so the window takes the scaled editor's size.
		if (view->getSize (&size) != kResultTrue || size.getWidth () <= 0 || size.getHeight () <= 0)
		{
			error = what + ": no size";
			return false;
		}
		if (!window->attach (view, size.getWidth (), size.getHeight (), error))
			return false;
		const KVTest::Image image = settled (*window);
		// Detached before the image is checked, so the view is removed on the blank path too.
		window->detach ();
		if (image.empty ())
		{
			error = what + " was not drawn (or stayed blank) within 20 s";
			return false;
		}
		const fs::path file = folder / snapshotFileName (classIdText (effect->info.cid), scale);
		if (!image.savePng (file.u8string ()))
		{
			error = "cannot write " + file.u8string ();
			return false;
		}
	}
	return true;
}

} // namespace kvbundle
