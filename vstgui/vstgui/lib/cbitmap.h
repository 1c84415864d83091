#pragma once

#include "platform/iplatformbitmap.h"
#include "crect.h"

#include <vector>

namespace VSTGUI {

class CDrawContext;

/** An image with one or more resolutions; its size is that of the 1x image in coordinates. */
class CBitmap : public CBaseObject
{
public:
	CBitmap () = default;
	/** Loads a file from the resource folder. */
	explicit CBitmap (UTF8StringPtr fileName, double scaleFactor = 1.);

	/** Adds a resolution; the first one added sets the size. */
	bool addBitmap (SharedPointer<IPlatformBitmap> bitmap);
	/** The resolution to use for a device with the given pixels per unit. */
	IPlatformBitmap* getBestPlatformBitmapForScaleFactor (double scaleFactor) const;

	bool isLoaded () const { return !bitmaps.empty (); }
	CCoord getWidth () const { return size.x; }
	CCoord getHeight () const { return size.y; }
	CPoint getSize () const { return size; }

	void draw (CDrawContext* context, const CRect& rect, const CPoint& offset = {},
	           float alpha = 1.f);

private:
	std::vector<SharedPointer<IPlatformBitmap>> bitmaps;
	CPoint size;
};

} // namespace VSTGUI
