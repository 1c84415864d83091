// The cairo back end's drawing: text always shows, bitmaps come in the device's resolution.
#include "vstgui/lib/cbitmap.h"
#include "vstgui/lib/platform/linux/cairobitmap.h"
#include "vstgui/lib/platform/linux/cairodrawcontext.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace VSTGUI;

namespace {

/** An image surface with a draw context on it, at a device scale. */
struct Canvas
{
	// The surface is w × h times scale in device pixels, and cairo_scale lets drawing use the
	// unscaled w × h coordinates; the context gets the same scale, so bitmaps can pick their
	// resolution.
	Canvas (int w, int h, double scale = 1.)
	{
		surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, static_cast<int> (w * scale),
		                                      static_cast<int> (h * scale));
		cr = cairo_create (surface);
		cairo_scale (cr, scale, scale);
		// false adopts the new context without adding a reference, so reset () in the destructor
		// frees it.
		context = SharedPointer<CDrawContext> (new CairoDrawContext (cr, scale), false);
	}
	~Canvas ()
	{
		// The context is released first, while cr and surface still exist.
		context.reset ();
		cairo_destroy (cr);
		cairo_surface_destroy (surface);
	}
	// Counts the pixels that are not all zero, which is everything drawn onto the new, fully
	// transparent surface.
	int inked ()
	{
		cairo_surface_flush (surface);
		const int w = cairo_image_surface_get_width (surface);
		const int h = cairo_image_surface_get_height (surface);
		const int stride = cairo_image_surface_get_stride (surface);
		const auto* data = cairo_image_surface_get_data (surface);
		int n = 0;
		for (int y = 0; y < h; ++y)
			for (int x = 0; x < w; ++x)
				n += reinterpret_cast<const uint32_t*> (data + y * stride)[x] != 0;
		return n;
	}
	uint32_t pixel (int x, int y)
	{
		cairo_surface_flush (surface);
		const auto* data = cairo_image_surface_get_data (surface);
		return reinterpret_cast<const uint32_t*> (data + y * cairo_image_surface_get_stride (surface))[x];
	}

	cairo_surface_t* surface;
	cairo_t* cr;
	SharedPointer<CDrawContext> context;
};

} // namespace

TEST (Drawing, TextShowsEvenInAFamilyThatDoesNotExist)
{
	Canvas canvas (200, 40);
	// The family does not exist, yet more than 50 pixels must be inked and the width must grow
	// with the text.
	CFontDesc font ("No Such Family At All", 16.);
	canvas.context->setFont (&font);
	canvas.context->setFontColor (kWhiteCColor);
	canvas.context->drawString ("2.0.0, VST3", CRect (0, 0, 200, 40), kLeftText);
	EXPECT_GT (canvas.inked (), 50);
	const auto shortWidth = canvas.context->getStringWidth ("2.0");
	EXPECT_GT (shortWidth, 0.);
	EXPECT_GT (canvas.context->getStringWidth ("2.0.0, VST3"), shortWidth);
}

TEST (Drawing, TheBuiltInLineFontDrawsEveryPrintableCharacter)
{
	// Every printable ASCII character from '!' to '~' is drawn in white on a fresh canvas and must
	// ink more than 3 pixels.
	for (char c = '!'; c <= '~'; ++c)
	{
		Canvas canvas (40, 40);
		cairo_set_source_rgb (canvas.cr, 1., 1., 1.);
		const char text[] = {c, 0};
		Cairo::drawFallbackText (canvas.cr, text, 5., 30., 20.);
		EXPECT_GT (canvas.inked (), 3) << "character '" << c << "'";
	}
	EXPECT_EQ (Cairo::fallbackTextWidth ("", 12.), 0.);
	EXPECT_GT (Cairo::fallbackTextWidth ("ab", 12.), Cairo::fallbackTextWidth ("a", 12.));
	// The two bytes of é are one character, so they make one glyph as wide as 'e'.
	EXPECT_EQ (Cairo::fallbackTextWidth ("\xc3\xa9", 12.), Cairo::fallbackTextWidth ("e", 12.))
	    << "one glyph per UTF-8 character";
}

TEST (Drawing, BitmapsAreDrawnFromTheResolutionOfTheDevice)
{
	// A folder named by process id, so that parallel runs do not share files.
	const auto folder = std::filesystem::temp_directory_path () / ("kv-draw-" + std::to_string (::getpid ()));
	std::filesystem::create_directories (folder);
	auto write = [&] (const char* name, int size, double r, double g, double b) {
		cairo_surface_t* s = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, size, size);
		cairo_t* cr = cairo_create (s);
		cairo_set_source_rgb (cr, r, g, b);
		cairo_paint (cr);
		cairo_destroy (cr);
		cairo_surface_write_to_png (s, (folder / name).c_str ());
		cairo_surface_destroy (s);
		return (folder / name).string ();
	};
	auto bitmap = makeOwned<CBitmap> ();
	ASSERT_TRUE (bitmap->addBitmap (CairoBitmap::load (write ("red.png", 10, 1, 0, 0), 1.)));
	ASSERT_TRUE (bitmap->addBitmap (CairoBitmap::load (write ("blue.png", 20, 0, 0, 1), 2.)));
	// 30 is not twice 10, so the third picture is refused, as is the missing file below.
	EXPECT_FALSE (bitmap->addBitmap (CairoBitmap::load (write ("odd.png", 30, 0, 1, 0), 2.)))
	    << "a 2x picture must be twice the size of the 1x one";
	EXPECT_FALSE (bitmap->addBitmap (CairoBitmap::load ((folder / "none.png").string (), 1.)));

	Canvas one (10, 10, 1.);
	bitmap->draw (one.context, CRect (0, 0, 10, 10));
	// At scale 1 the 1x red picture is drawn; in ARGB32 the pixel reads as opaque red.
	EXPECT_EQ (one.pixel (5, 5), 0xffff0000u);
	Canvas two (10, 10, 2.);
	bitmap->draw (two.context, CRect (0, 0, 10, 10));
	// At scale 2 the surface is 20 × 20 device pixels and (10,10) is its middle, drawn from the 2x
	// blue picture.
	EXPECT_EQ (two.pixel (10, 10), 0xff0000ffu);
	std::filesystem::remove_all (folder);
}
