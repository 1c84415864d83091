// Moving the kept pixels of a window by whole device pixels, for views that scroll their
// picture instead of drawing it all again: which pixels move where, which are left to draw,
// and the move itself in a buffer of 32-bit pixels.
#pragma once

#include "../../crect.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace VSTGUI {

class PixelScroll
{
public:
	/** rect and distance in frame coordinates at scale device pixels per unit. The area is
	    the whole device pixels inside rect (and inside a window of width x height pixels);
	    the distance is rounded to whole pixels. None when the area has no pixel. */
	static std::optional<PixelScroll> make (const CRect& rect, const CPoint& distance, double scale,
	                                        int32_t width, int32_t height)
	{
		CRect a (std::ceil (rect.left * scale - 1e-6), std::ceil (rect.top * scale - 1e-6),
		         std::floor (rect.right * scale + 1e-6), std::floor (rect.bottom * scale + 1e-6));
		a.bound (CRect (0., 0., width, height));
		if (a.isEmpty ())
			return std::nullopt;
		return PixelScroll (a, static_cast<int32_t> (std::lround (distance.x * scale)),
		                    static_cast<int32_t> (std::lround (distance.y * scale)));
	}

	const CRect& area () const { return region; }
	int32_t dx () const { return moveX; }
	int32_t dy () const { return moveY; }

	/** Where the moved pixels land (empty when the distance is the area's size or more). */
	CRect destination () const
	{
		CRect d (region);
		d.offset (moveX, moveY);
		return d.bound (region);
	}
	/** Where they come from. */
	CRect source () const
	{
		CRect s (destination ());
		s.offset (-moveX, -moveY);
		return s;
	}
	/** The parts of the area that no moved pixel covers: to be drawn anew. */
	std::vector<CRect> uncovered () const
	{
		const CRect d = destination ();
		if (d.isEmpty ())
			return {region};
		std::vector<CRect> parts;
		auto add = [&] (CCoord l, CCoord t, CCoord r, CCoord b) {
			if (r > l && b > t)
				parts.emplace_back (l, t, r, b);
		};
		add (region.left, region.top, region.right, d.top);                  // above
		add (region.left, d.bottom, region.right, region.bottom);            // below
		add (region.left, d.top, d.left, d.bottom);                          // left
		add (d.right, d.top, region.right, d.bottom);                        // right
		return parts;
	}

	/** Moves the pixels in a buffer of 4 bytes per pixel, rows 'stride' bytes apart. */
	void apply (uint8_t* pixels, size_t stride) const
	{
		const CRect s = source ();
		if (s.isEmpty () || (moveX == 0 && moveY == 0))
			return;
		const auto width = static_cast<size_t> (s.getWidth ()) * 4;
		const auto rows = static_cast<int32_t> (s.getHeight ());
		const auto sx = static_cast<size_t> (s.left) * 4;
		const auto dxBytes = static_cast<size_t> (s.left + moveX) * 4;
		// Rows are copied in the order that never reads a row already overwritten.
		for (int32_t i = 0; i < rows; ++i)
		{
			const int32_t row = moveY > 0 ? rows - 1 - i : i;
			const auto sy = static_cast<size_t> (s.top) + static_cast<size_t> (row);
			const auto dy = static_cast<size_t> (static_cast<int64_t> (sy) + moveY);
			std::memmove (pixels + dy * stride + dxBytes, pixels + sy * stride + sx, width);
		}
	}

private:
	PixelScroll (const CRect& area, int32_t dx, int32_t dy) : region (area), moveX (dx), moveY (dy) {}

	CRect region;
	int32_t moveX;
	int32_t moveY;
};

} // namespace VSTGUI
