// The platform back end behind one interface: windows, bitmap files and the
// resource folder. Each platform (X11 with cairo here) supplies one factory.
#pragma once

#include "iplatformbitmap.h"
#include "iplatformframe.h"

#include <string>

namespace VSTGUI {

class IPlatformFactory
{
public:
	virtual ~IPlatformFactory () = default;

	/** A window inside parent, or none when the platform type or the parent cannot be used. */
	virtual SharedPointer<IPlatformFrame> createFrame (IPlatformFrameCallback* callback,
	                                                   const CRect& size, void* parent,
	                                                   PlatformType type,
	                                                   IPlatformFrameConfig* config) const = 0;
	/** A PNG file read into pixels, or none. */
	virtual SharedPointer<IPlatformBitmap> createBitmapFromFile (const std::string& path,
	                                                             double scaleFactor) const = 0;
};

const IPlatformFactory& getPlatformFactory ();

/** The folder in which UI descriptions and their bitmaps are looked up (with a trailing '/'). */
void setResourceFolder (const std::string& folder);
const std::string& getResourceFolder ();
/** The resource folder joined with a file name; absolute names stay as they are. */
std::string resolveResourcePath (const std::string& name);
/** The bundle's resource folder for the path of its module file:
    <bundle>/Contents/<platform>/<module> gives <bundle>/Contents/Resources/ (with the path's own
    separator; Windows paths may use '\\' and '/'). Empty when the path is too short for that. */
std::string resourceFolderForModule (const std::string& modulePath);

} // namespace VSTGUI
