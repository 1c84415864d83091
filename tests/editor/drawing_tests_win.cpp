// The GDI+ back end's drawing: text always shows, shapes sit on whole pixels as with cairo,
// arcs turn the same way, bitmaps come in the device's resolution.
#include "win32support.h"

#include "vstgui/lib/cbitmap.h"
#include "vstgui/lib/platform/win32/gdiplusbitmap.h"
#include "vstgui/lib/platform/win32/gdiplusdrawcontext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <process.h>

using namespace VSTGUI;

namespace {

/** A bitmap in memory with a draw context on it, at a device scale. */
struct Canvas
{
	// Sizes the bitmap in device pixels, truncating w * scale; for example, 10 x 10 at scale 2
	// gives a 20 x 20 bitmap. The scale transform and the context's own scale let the tests keep
	// drawing in units.
	Canvas (int w, int h, double scale = 1.)
	: bitmap (static_cast<INT> (w * scale), static_cast<INT> (h * scale), PixelFormat32bppPARGB),
	  graphics (&bitmap)
	{
		// Starts fully transparent, so any pixel whose ARGB value is not zero counts as ink in
		// inked().
		graphics.Clear (Gdiplus::Color (0, 0, 0, 0));
		graphics.ScaleTransform (static_cast<Gdiplus::REAL> (scale), static_cast<Gdiplus::REAL> (scale));
		// Passing false takes over the new context's first reference instead of adding one.
		context = SharedPointer<CDrawContext> (new GdiplusDrawContext (&graphics, scale), false);
	}
	~Canvas () { context.reset (); }

	uint32_t pixel (int x, int y)
	{
		// Pending GDI+ drawing must reach the bitmap before it is read back, or the pixel can
		// still look blank.
		graphics.Flush (Gdiplus::FlushIntentionSync);
		Gdiplus::Color c;
		bitmap.GetPixel (x, y, &c);
		// Returns packed 0xAARRGGBB; opaque red reads 0xffff0000.
		return c.GetValue ();
	}
	int inked (const CRect& r)
	{
		int n = 0;
		// Truncates the rectangle to whole pixels, including top and left but excluding bottom and
		// right. Each pixel() call flushes, so this is slow but always sees the latest drawing.
		for (int y = static_cast<int> (r.top); y < static_cast<int> (r.bottom); ++y)
			for (int x = static_cast<int> (r.left); x < static_cast<int> (r.right); ++x)
				n += pixel (x, y) != 0;
		return n;
	}
	int inked () { return inked (CRect (0, 0, bitmap.GetWidth (), bitmap.GetHeight ())); }

	KVTest::GdiplusUser gdiplus; // first in, last out
	Gdiplus::Bitmap bitmap;
	Gdiplus::Graphics graphics;
	SharedPointer<CDrawContext> context;
};

} // namespace

TEST (Drawing, TextShowsEvenInAFamilyThatDoesNotExist)
{
	Canvas canvas (200, 40);
	for (const char* family : {"No Such Family At All", "DejaVu Sans", ""})
	{
		// Clears before each family so the counts belong to that family alone; the empty name is
		// also tried.
		canvas.graphics.Clear (Gdiplus::Color (0, 0, 0, 0));
		CFontDesc font (family, 16., kBoldFace);
		canvas.context->setFont (&font);
		canvas.context->setFontColor (kWhiteCColor);
		canvas.context->drawString ("2.0.0, VST3", CRect (0, 0, 200, 40), kLeftText);
		EXPECT_GT (canvas.inked (), 50) << '"' << family << '"';
		// The 4 rows at the top and at the bottom of the 40-pixel box stay blank, so the text sits
		// in the middle.
		EXPECT_EQ (canvas.inked (CRect (0, 0, 200, 4)), 0) << "vertically centred";
		EXPECT_EQ (canvas.inked (CRect (0, 36, 200, 40)), 0) << "vertically centred";
		const auto shortWidth = canvas.context->getStringWidth ("2.0");
		EXPECT_GT (shortWidth, 0.);
		EXPECT_GT (canvas.context->getStringWidth ("2.0.0, VST3"), shortWidth);
		EXPECT_LT (canvas.context->getStringWidth ("2.0.0, VST3"), 150.);
	}
	// Right-aligned text ends at the right edge.
	CFontDesc font ("No Such Family At All", 16.);
	// Uses a new font in the regular style; the font colour is still the white set in the loop.
	canvas.context->setFont (&font);
	canvas.graphics.Clear (Gdiplus::Color (0, 0, 0, 0));
	canvas.context->drawString ("VST3", CRect (0, 0, 200, 40), kRightText);
	// Right-aligned "VST3" leaves the first 140 of 200 columns blank and inks the last 40.
	EXPECT_EQ (canvas.inked (CRect (0, 0, 140, 40)), 0);
	EXPECT_GT (canvas.inked (CRect (160, 0, 200, 40)), 20);
}

TEST (Drawing, ShapesCoverWholePixelsAndArcsTurnClockwiseFromThreeOClock)
{
	Canvas canvas (20, 20);
	canvas.context->setFillColor (CColor (255, 0, 0, 255));
	// Covers pixels 2 through 7 fully, with no partly covered column at 1 or 8; the exact colour
	// checks prove it.
	canvas.context->drawRect (CRect (2, 2, 8, 8), kDrawFilled);
	EXPECT_EQ (canvas.pixel (2, 2), 0xffff0000u);
	EXPECT_EQ (canvas.pixel (7, 7), 0xffff0000u);
	EXPECT_EQ (canvas.pixel (1, 1), 0u);
	EXPECT_EQ (canvas.pixel (8, 8), 0u);

	struct Arc
	{
		double start, end;
		CRect inked, blank;
	};
	// 0 to 90 degrees runs from 3 to 6 o'clock: the lower right quarter of the circle.
	for (auto arc : {Arc {0., 90., CRect (10, 10, 20, 20), CRect (0, 0, 20, 10)},
	                 Arc {180., 270., CRect (0, 0, 10, 10), CRect (0, 10, 20, 20)},
	                 Arc {270., 0., CRect (10, 0, 20, 10), CRect (0, 10, 20, 20)}})
	{
		// Uses a fresh canvas for each arc so earlier arcs leave no ink. The circle fills the 20 x
		// 20 canvas, so each quarter is a 10 x 10 corner. The 270-to-0 case wraps through 3
		// o'clock and fills the upper right quarter.
		Canvas c (20, 20);
		c.context->setFillColor (kWhiteCColor);
		c.context->drawArc (CRect (0, 0, 20, 20), arc.start, arc.end, kDrawFilled);
		// At least 50 of the quarter's 100 pixels must be inked, while fewer than 5 blank-side
		// pixels may catch antialiased edges.
		EXPECT_GT (c.inked (arc.inked), 50) << arc.start << " to " << arc.end;
		EXPECT_LT (c.inked (arc.blank), 5) << arc.start << " to " << arc.end;
	}

	// Clips and moves hold until the state is restored.
	Canvas clipped (20, 20);
	clipped.context->setFillColor (kWhiteCColor);
	clipped.context->saveGlobalState ();
	clipped.context->translate (10, 0);
	// The clip is in translated units, so it covers device columns 10 to 15. The rectangle from
	// -10 to 10 maps to columns 0 to 20 and is cut to those 5 columns by 20 rows, which gives 100
	// pixels.
	clipped.context->setClipRect (CRect (0, 0, 5, 20));
	clipped.context->drawRect (CRect (-10, 0, 10, 20), kDrawFilled);
	clipped.context->restoreGlobalState ();
	EXPECT_EQ (clipped.inked (), 5 * 20);
	EXPECT_EQ (clipped.inked (CRect (10, 0, 15, 20)), 5 * 20);
	// Set after the restore, so the clip no longer applies. Half of 255 is 127.5, hence 128 with a
	// margin of 2 in the alpha byte.
	clipped.context->setGlobalAlpha (0.5f);
	clipped.context->drawRect (CRect (0, 0, 1, 1), kDrawFilled);
	EXPECT_NEAR (static_cast<double> (clipped.pixel (0, 0) >> 24), 128., 2.) << "global alpha";
}

TEST (Drawing, BitmapsAreDrawnFromTheResolutionOfTheDevice)
{
	// Declared first, so it outlives every bitmap in this test; each Canvas holds its own.
	KVTest::GdiplusUser gdiplus;
	// The process id makes the folder unique, so runs at the same time do not share files.
	const auto folder = std::filesystem::temp_directory_path () / ("kv-draw-" + std::to_string (::_getpid ()));
	std::filesystem::create_directories (folder);
	auto write = [&] (const char* name, int size, uint32_t rgb) {
		// Image pixels are 0xRRGGBB; every one of the size * size pixels gets the same colour.
		KVTest::Image image {size, size, std::vector<uint32_t> (static_cast<size_t> (size * size), rgb)};
		EXPECT_TRUE (image.savePng ((folder / name).u8string ()));
		return (folder / name).u8string ();
	};
	auto bitmap = makeOwned<CBitmap> ();
	ASSERT_TRUE (bitmap->addBitmap (GdiplusBitmap::load (write ("red.png", 10, 0xff0000), 1.)));
	ASSERT_TRUE (bitmap->addBitmap (GdiplusBitmap::load (write ("blue.png", 20, 0x0000ff), 2.)));
	// The 1x picture is 10 pixels, so a 2x picture must be 20; a 30-pixel one is refused.
	EXPECT_FALSE (bitmap->addBitmap (GdiplusBitmap::load (write ("odd.png", 30, 0x00ff00), 2.)))
	    << "a 2x picture must be twice the size of the 1x one";
	// A missing file gives addBitmap nothing it accepts.
	EXPECT_FALSE (bitmap->addBitmap (GdiplusBitmap::load ((folder / "none.png").u8string (), 1.)));
	// A name that is no valid UTF-8 reads nothing (and does not crash).
	EXPECT_FALSE (GdiplusBitmap::load ((folder / "red").u8string () + "\xff.png", 1.));

	// At scale 1, the red 1x picture must fill every pixel, corners included.
	Canvas one (10, 10, 1.);
	bitmap->draw (one.context, CRect (0, 0, 10, 10));
	EXPECT_EQ (one.pixel (5, 5), 0xffff0000u);
	EXPECT_EQ (one.pixel (0, 0), 0xffff0000u) << "edges are not blended with the outside";
	EXPECT_EQ (one.pixel (9, 9), 0xffff0000u);
	// The scale-2 canvas has 20 x 20 device pixels, so the blue 20 x 20 picture is drawn. Device
	// pixel (10, 10) is unit (5, 5).
	Canvas two (10, 10, 2.);
	bitmap->draw (two.context, CRect (0, 0, 10, 10));
	EXPECT_EQ (two.pixel (10, 10), 0xff0000ffu);
	// The file is not held open: it can go while the picture lives on.
	std::error_code ec;
	// The error_code overload does not throw, so a failed removal is reported through the
	// expectation.
	std::filesystem::remove_all (folder, ec);
	EXPECT_FALSE (ec) << ec.message ();
}
