// The platform factory of the X11 back end.
#include "../platformfactory.h"

#include "cairobitmap.h"
#include "x11frame.h"

namespace VSTGUI {

namespace {

// Makes the X11 frames and cairo bitmaps that the library asks its platform for.
class LinuxFactory : public IPlatformFactory
{
public:
	SharedPointer<IPlatformFrame> createFrame (IPlatformFrameCallback* callback, const CRect& size,
	                                           void* parent, PlatformType type,
	                                           IPlatformFrameConfig* config) const override
	{
		// Only the default and X11-embed types are served; a window handle of any other kind gets
		// no frame.
		if (type != PlatformType::kX11EmbedWindowID && type != PlatformType::kDefault)
			return {};
		auto* x11Config = dynamic_cast<X11::FrameConfig*> (config);
		// An X11 FrameConfig with a run loop is required, since the frame registers its events and
		// redraw timer there.
		if (!x11Config || !x11Config->runLoop)
			return {};
		// The X11 window id travels in the pointer-sized parent argument.
		const auto windowId = static_cast<uint32_t> (reinterpret_cast<uintptr_t> (parent));
		return X11::Frame::create (callback, size, windowId, x11Config->runLoop);
	}

	SharedPointer<IPlatformBitmap> createBitmapFromFile (const std::string& path,
	                                                     double scaleFactor) const override
	{
		return CairoBitmap::load (path, scaleFactor);
	}
};

} // namespace

const IPlatformFactory& getPlatformFactory ()
{
	// One factory per process, built on first use.
	static LinuxFactory factory;
	return factory;
}

} // namespace VSTGUI
