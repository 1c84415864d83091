/*
 * Loads PNG files into cairo image surfaces and wraps each as a platform bitmap that owns its
 * surface, reports the surface's pixel size and keeps the scale factor the caller gave.
 */
#include "cairobitmap.h"

namespace VSTGUI {

SharedPointer<IPlatformBitmap> CairoBitmap::load (const std::string& path, double scaleFactor)
{
	// The negated comparison refuses zero, negative and NaN scales alike.
	if (path.empty () || !(scaleFactor > 0.))
		return {};
	cairo_surface_t* s = cairo_image_surface_create_from_png (path.data ());
	// On failure cairo hands back an error surface rather than null, so the status is checked and
	// that surface must still be destroyed.
	if (cairo_surface_status (s) != CAIRO_STATUS_SUCCESS || cairo_image_surface_get_width (s) <= 0 ||
	    cairo_image_surface_get_height (s) <= 0)
	{
		cairo_surface_destroy (s);
		return {};
	}
	return SharedPointer<IPlatformBitmap> (new CairoBitmap (s, scaleFactor), false);
}

CairoBitmap::CairoBitmap (cairo_surface_t* surface, double scaleFactor)
: surface (surface), scaleFactor (scaleFactor)
{
}

CairoBitmap::~CairoBitmap () noexcept { cairo_surface_destroy (surface); }

CPoint CairoBitmap::getSize () const
{
	return {static_cast<double> (cairo_image_surface_get_width (surface)),
	        static_cast<double> (cairo_image_surface_get_height (surface))};
}

} // namespace VSTGUI
