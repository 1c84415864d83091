#include "editorwindow.h"

#include "win32support.h"

#include "base/source/fobject.h"

namespace kvbundle {

using namespace Steinberg;

namespace {

/** The host's plug frame: the window keeps the size it was made with. */
class PlugFrame : public FObject, public IPlugFrame
{
public:
	tresult PLUGIN_API resizeView (IPlugView*, ViewRect*) override { return kResultFalse; }
	OBJ_METHODS (PlugFrame, FObject)
	DEFINE_INTERFACES
		DEF_INTERFACE (IPlugFrame)
	END_DEFINE_INTERFACES (FObject)
	REFCOUNT_METHODS (FObject)
};

class Win32EditorWindow : public EditorWindow
{
public:
	~Win32EditorWindow () override { detach (); }

	bool attach (IPlugView* v, int width, int height, std::string& error) override
	{
		detach ();
		host = std::make_unique<KVTest::HostWindow> (0, 0, width, height);
		if (!host->get ())
		{
			error = "no window (error " + std::to_string (GetLastError ()) + "); under Wine, is DISPLAY set?";
			return false;
		}
		view = v;
		view->setFrame (frame);
		if (view->attached (host->get (), kPlatformTypeHWND) != kResultOk)
		{
			error = "the editor refused the parent window";
			detach ();
			return false;
		}
		return true;
	}

	void detach () override
	{
		if (view)
		{
			view->removed ();
			view->setFrame (nullptr);
			view = nullptr;
		}
		host.reset ();
	}

	void run (std::chrono::milliseconds duration) override { KVTest::pumpFor (duration); }
	KVTest::Image capture () override { return host ? host->screenshot () : KVTest::Image (); }

private:
	KVTest::GdiplusUser gdiplus; // for Image::savePng
	IPtr<PlugFrame> frame {owned (new PlugFrame)};
	std::unique_ptr<KVTest::HostWindow> host;
	IPlugView* view {nullptr};
};

} // namespace

std::unique_ptr<EditorWindow> EditorWindow::create (std::string&)
{
	return std::make_unique<Win32EditorWindow> ();
}

} // namespace kvbundle
