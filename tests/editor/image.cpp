/*
 * Counts and compares pixels of Image over rectangles. countColor hands the whole image to
 * countColorIn. countColorIn and countDistinctColors clamp the rectangle to the image, so a
 * rectangle partly outside is fine. leftShiftSince tries shifts in turn against an earlier image
 * to find how far content has scrolled left.
 */
#include "image.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace KVTest {

int Image::countDifferences (const Image& other, const VSTGUI::CRect& r, bool inside) const
{
	// Images of different sizes count as differing in every pixel of this one.
	if (other.width != width || other.height != height)
		return width * height;
	int n = 0;
	for (int y = 0; y < height; ++y)
		for (int x = 0; x < width; ++x)
		{
			const bool in = r.pointInside (VSTGUI::CPoint (x, y));
			// The in == inside test picks the pixels inside r or those outside it, depending on
			// the flag.
			if (in == inside && at (x, y) != other.at (x, y))
				++n;
		}
	return n;
}

int Image::countColor (uint32_t rgb, int tolerance) const
{
	return countColorIn (VSTGUI::CRect (0, 0, width, height), rgb, tolerance);
}

int Image::countColorIn (const VSTGUI::CRect& r, uint32_t rgb, int tolerance) const
{
	// Compares one 8-bit channel; the shifts 16, 8 and 0 select red, green and blue, and the top
	// byte is never compared. With tolerance 2, 0x101010 matches 0x121010.
	auto within = [tolerance] (uint32_t a, uint32_t b, int shift) {
		return std::abs (static_cast<int> ((a >> shift) & 0xff) - static_cast<int> ((b >> shift) & 0xff)) <=
		       tolerance;
	};
	int n = 0;
	for (int y = std::max (0, static_cast<int> (r.top)); y < std::min (height, static_cast<int> (r.bottom)); ++y)
		for (int x = std::max (0, static_cast<int> (r.left)); x < std::min (width, static_cast<int> (r.right)); ++x)
		{
			const uint32_t p = at (x, y);
			n += within (p, rgb, 16) && within (p, rgb, 8) && within (p, rgb, 0);
		}
	return n;
}

int Image::countDistinctColors (const VSTGUI::CRect& r) const
{
	std::set<uint32_t> colors;
	for (int y = std::max (0, static_cast<int> (r.top)); y < std::min (height, static_cast<int> (r.bottom)); ++y)
		for (int x = std::max (0, static_cast<int> (r.left)); x < std::min (width, static_cast<int> (r.right)); ++x)
			colors.insert (at (x, y));
	return static_cast<int> (colors.size ());
}

std::pair<int, int> Image::leftShiftSince (const Image& earlier, const VSTGUI::CRect& r, int maxShift) const
{
	// Compares this image at x with the earlier one at x + shift, so content that moved left by
	// shift lines up. Only columns left to right - shift are compared, so larger shifts check
	// fewer pixels.
	auto differing = [&] (int shift) {
		int n = 0;
		for (int y = static_cast<int> (r.top); y < static_cast<int> (r.bottom); ++y)
			for (int x = static_cast<int> (r.left); x < static_cast<int> (r.right) - shift; ++x)
				n += at (x, y) != earlier.at (x + shift, y);
		return n;
	};
	std::pair<int, int> best {0, differing (0)};
	// Stops as soon as a shift matches exactly. A tie keeps the smaller shift because only a
	// strictly lower count replaces the best.
	for (int shift = 1; shift <= maxShift && best.second > 0; ++shift)
		if (const int n = differing (shift); n < best.second)
			best = {shift, n};
	return best;
}

} // namespace KVTest
