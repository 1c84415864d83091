/*
 * Reads a PNG file through GDI+ into 32-bit premultiplied pixels held by the bitmap object. A
 * second GDI+ Bitmap then wraps that buffer for drawing. Each bitmap holds its own GDI+ session.
 */
#include "gdiplusbitmap.h"

namespace VSTGUI {

namespace {
// Larger pictures than this are refused rather than decoded.
constexpr UINT kMaxPixelsPerSide = 16384;
} // namespace

SharedPointer<IPlatformBitmap> GdiplusBitmap::load (const std::string& path, double scaleFactor)
{
	// The negated test also refuses a NaN scale factor.
	if (path.empty () || !(scaleFactor > 0.))
		return {};
	// An empty wide path means the name was not valid UTF-8.
	const std::wstring widePath = GdiPlus::widen (path);
	if (widePath.empty ())
		return {};
	SharedPointer<GdiplusBitmap> result (new GdiplusBitmap (), false);
	// Without a running GDI+ no Bitmap can be made.
	if (!result->session.ok ())
		return {};
	result->scaleFactor = scaleFactor;

	UINT width = 0;
	UINT height = 0;
	{
		// The scope ends the file's Bitmap, and so closes the file, once its pixels are copied.
		Gdiplus::Bitmap file (widePath.c_str ());
		if (file.GetLastStatus () != Gdiplus::Ok)
			return {};
		const UINT w = file.GetWidth ();
		const UINT h = file.GetHeight ();
		// The cap also bounds the buffer: 16384 × 16384 × 4 bytes is 1 GiB, and w * 4 stays well
		// inside INT.
		if (w == 0 || h == 0 || w > kMaxPixelsPerSide || h > kMaxPixelsPerSide)
			return {};
		// Copied out so that the file is closed at once and drawing needs no conversion.
		result->pixels.resize (static_cast<size_t> (w) * h * 4);
		Gdiplus::BitmapData data {};
		data.Width = w;
		data.Height = h;
		data.Stride = static_cast<INT> (w * 4);
		data.PixelFormat = PixelFormat32bppPARGB;
		data.Scan0 = result->pixels.data ();
		Gdiplus::Rect all (0, 0, static_cast<INT> (w), static_cast<INT> (h));
		// With ImageLockModeUserInputBuf, GDI+ writes the converted pixels straight into the
		// buffer set in data rather than its own memory.
		if (file.LockBits (&all, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf,
		                   PixelFormat32bppPARGB, &data) != Gdiplus::Ok)
			return {};
		file.UnlockBits (&data);
		width = w;
		height = h;
	}
	// This Bitmap does not own the pixels: it reads them from the vector, which must live as long
	// as it does.
	result->bitmap = std::make_unique<Gdiplus::Bitmap> (static_cast<INT> (width), static_cast<INT> (height),
	                                                    static_cast<INT> (width * 4),
	                                                    PixelFormat32bppPARGB, result->pixels.data ());
	if (result->bitmap->GetLastStatus () != Gdiplus::Ok)
		return {};
	return SharedPointer<IPlatformBitmap> (result.get ());
}

// The wrapping Bitmap goes before the pixel buffer it reads and before the session ends GDI+.
GdiplusBitmap::~GdiplusBitmap () noexcept { bitmap.reset (); }

CPoint GdiplusBitmap::getSize () const
{
	// Sizes are in the file's pixels, not divided by the scale factor.
	return {static_cast<double> (bitmap->GetWidth ()), static_cast<double> (bitmap->GetHeight ())};
}

} // namespace VSTGUI
