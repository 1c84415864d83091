#pragma once

#include "../iplatformbitmap.h"

#include <cairo.h>
#include <string>

namespace VSTGUI {

/** Pixels of a PNG file in a cairo image surface. */
class CairoBitmap : public IPlatformBitmap
{
public:
	static SharedPointer<IPlatformBitmap> load (const std::string& path, double scaleFactor);
	~CairoBitmap () noexcept override;

	CPoint getSize () const override;
	double getScaleFactor () const override { return scaleFactor; }
	cairo_surface_t* getSurface () const { return surface; }

private:
	CairoBitmap (cairo_surface_t* surface, double scaleFactor);
	cairo_surface_t* surface;
	double scaleFactor;
};

} // namespace VSTGUI
