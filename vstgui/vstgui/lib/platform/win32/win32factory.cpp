// The platform factory of the Windows back end.
#include "../platformfactory.h"

#include "gdiplusbitmap.h"
#include "win32frame.h"

namespace VSTGUI {

namespace {

class Win32Factory : public IPlatformFactory
{
public:
	SharedPointer<IPlatformFrame> createFrame (IPlatformFrameCallback* callback, const CRect& size,
	                                           void* parent, PlatformType type,
	                                           IPlatformFrameConfig*) const override
	{
		// Only HWND parents or the default type are accepted; any other platform type returns an
		// empty pointer, so no frame is made.
		if (type != PlatformType::kHWND && type != PlatformType::kDefault)
			return {};
		// Frame::create also returns empty for a null callback or parent, a parent that is no
		// window, or failed GDI+ or window setup.
		return Win32::Frame::create (callback, size, static_cast<HWND> (parent));
	}

	SharedPointer<IPlatformBitmap> createBitmapFromFile (const std::string& path,
	                                                     double scaleFactor) const override
	{
		return GdiplusBitmap::load (path, scaleFactor);
	}
};

} // namespace

const IPlatformFactory& getPlatformFactory ()
{
	// Built on the first call; every later call returns this same factory, which holds no state.
	static Win32Factory factory;
	return factory;
}

} // namespace VSTGUI
