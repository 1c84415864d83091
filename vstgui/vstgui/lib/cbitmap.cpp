/*
 * Keeps one picture at several scale factors. addBitmap admits a platform bitmap only if its pixel
 * size divided by its scale matches the first one's within one unit, and replaces any with the
 * same scale. getBestPlatformBitmapForScaleFactor picks which to draw. With no file name, or a
 * failed load, the bitmap stays empty and draw does nothing.
 */
#include "cbitmap.h"

#include "cdrawcontext.h"
#include "platform/platformfactory.h"

namespace VSTGUI {

CBitmap::CBitmap (UTF8StringPtr fileName, double scaleFactor)
{
	if (fileName)
		addBitmap (getPlatformFactory ().createBitmapFromFile (resolveResourcePath (fileName),
		                                                       scaleFactor));
}

bool CBitmap::addBitmap (SharedPointer<IPlatformBitmap> bitmap)
{
	// Zero, negative or NaN scales are rejected before dividing by them; e.g. 200x100 pixels at
	// scale 2 is 100x50 units.
	if (!bitmap || !(bitmap->getScaleFactor () > 0.))
		return false;
	const auto pixels = bitmap->getSize ();
	const CPoint s {pixels.x / bitmap->getScaleFactor (), pixels.y / bitmap->getScaleFactor ()};
	if (bitmaps.empty ())
		size = s;
	else if (std::abs (s.x - size.x) > 1. || std::abs (s.y - size.y) > 1.)
		return false; // another resolution of a different picture
	for (auto& b : bitmaps)
	{
		if (b->getScaleFactor () == bitmap->getScaleFactor ())
		{
			b = bitmap;
			return true;
		}
	}
	bitmaps.push_back (std::move (bitmap));
	return true;
}

IPlatformBitmap* CBitmap::getBestPlatformBitmapForScaleFactor (double scaleFactor) const
{
	// The smallest image that is at least as fine as the device, else the finest there is.
	IPlatformBitmap* best = nullptr;
	// With 1x, 2x and 3x images and a device at 1.5, best goes 1x, then 2x, and 3x does not
	// replace it; at device scale 4, 3x is chosen.
	for (auto& b : bitmaps)
	{
		const auto f = b->getScaleFactor ();
		if (!best)
			best = b;
		else if (best->getScaleFactor () < scaleFactor)
		{
			if (f > best->getScaleFactor ())
				best = b;
		}
		else if (f >= scaleFactor && f < best->getScaleFactor ())
			best = b;
	}
	return best;
}

void CBitmap::draw (CDrawContext* context, const CRect& rect, const CPoint& offset, float alpha)
{
	if (context && isLoaded ())
		context->drawBitmap (this, rect, offset, alpha);
}

} // namespace VSTGUI
