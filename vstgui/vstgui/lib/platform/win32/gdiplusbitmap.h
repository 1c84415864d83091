#pragma once

#include "../iplatformbitmap.h"
#include "gdiplussupport.h"

#include <memory>
#include <string>
#include <vector>

namespace VSTGUI {

/** Pixels of a PNG file, decoded by GDI+ into premultiplied 32-bit pixels held in memory
    (the file is not kept open). */
class GdiplusBitmap : public IPlatformBitmap
{
public:
	static SharedPointer<IPlatformBitmap> load (const std::string& path, double scaleFactor);
	~GdiplusBitmap () noexcept override;

	CPoint getSize () const override;
	double getScaleFactor () const override { return scaleFactor; }
	Gdiplus::Bitmap* getBitmap () const { return bitmap.get (); }

private:
	GdiplusBitmap () = default;

	GdiPlus::Session session; // first in, last out: GDI+ outlives the bitmap
	std::vector<BYTE> pixels;
	std::unique_ptr<Gdiplus::Bitmap> bitmap;
	double scaleFactor {1.};
};

} // namespace VSTGUI
