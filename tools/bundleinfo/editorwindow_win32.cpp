#include "editorwindow.h"

#include "win32support.h"

namespace kvbundle {

using namespace Steinberg;

namespace {

/** The editor needs no plug frame on Windows: the window keeps the size it was made with. */
class Win32EditorWindow : public EditorWindow
{
public:
	~Win32EditorWindow () override { detach (); }

	void run (std::chrono::milliseconds duration) override { KVTest::pumpFor (duration); }
	KVTest::Image capture () override { return host ? host->screenshot () : KVTest::Image (); }

protected:
	void* openParent (int width, int height, std::string& error) override
	{
		host = std::make_unique<KVTest::HostWindow> (0, 0, width, height);
		if (!host->get ())
			error = "no window (error " + std::to_string (GetLastError ()) + "); under Wine, is DISPLAY set?";
		return host->get ();
	}
	void closeParent () override { host.reset (); }
	FIDString platformType () const override { return kPlatformTypeHWND; }

private:
	KVTest::GdiplusUser gdiplus; // for Image::savePng
	std::unique_ptr<KVTest::HostWindow> host;
};

} // namespace

std::unique_ptr<EditorWindow> EditorWindow::create (std::string&)
{
	return std::make_unique<Win32EditorWindow> ();
}

} // namespace kvbundle
