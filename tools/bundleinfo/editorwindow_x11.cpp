/*
 * Supplies the X11 form of the editor window: create starts a private Xvfb server, then opens a
 * display connection to it, and a test plug frame's run loop drives the editor's events and
 * timers. start must succeed before any window is opened, since openParent and capture use the
 * display without checking it.
 */
#include "editorwindow.h"

#include "plugframe.h"
#include "x11support.h"

namespace kvbundle {

using namespace Steinberg;

namespace {

class X11EditorWindow : public EditorWindow
{
public:
	bool start (std::string& error)
	{
		if (!server.start (error))
			return false;
		display = std::make_unique<KVTest::X11Display> ();
		if (!display->ok ())
		{
			error = "no connection to the X server";
			return false;
		}
		return true;
	}

	~X11EditorWindow () override { detach (); }

	void run (std::chrono::milliseconds duration) override { frame->runFor (duration); }
	KVTest::Image capture () override { return display->screenshot (parent, width, height); }

protected:
	void* openParent (int w, int h, std::string&) override
	{
		width = w;
		height = h;
		parent = display->createWindow (0, 0, width, height);
		// The X window ID reaches the view as a pointer-sized integer, the form the X11 embed
		// platform type carries.
		return reinterpret_cast<void*> (static_cast<uintptr_t> (parent));
	}
	void closeParent () override
	{
		// std::exchange zeroes 'parent' before destroying it, so a second call, such as the
		// destructor's detach after an earlier detach, destroys nothing.
		if (parent)
			display->destroyWindow (std::exchange (parent, 0));
	}
	FIDString platformType () const override { return kPlatformTypeX11EmbedWindowID; }
	IPlugFrame* plugFrame () override { return frame; }

private:
	KVTest::XvfbServer server;
	std::unique_ptr<KVTest::X11Display> display;
	IPtr<KVTest::TestPlugFrame> frame {owned (new KVTest::TestPlugFrame)};
	xcb_window_t parent {0};
	int width {0};
	int height {0};
};

} // namespace

std::unique_ptr<EditorWindow> EditorWindow::create (std::string& error)
{
	auto window = std::make_unique<X11EditorWindow> ();
	if (!window->start (error))
		return nullptr;
	return window;
}

} // namespace kvbundle
