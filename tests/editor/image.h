// Pixels of a window, as the editor tests read them back from the screen.
#pragma once

#include "vstgui/lib/crect.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace KVTest {

/** Pixels of a window, 0xRRGGBB each. */
struct Image
{
	int width {0};
	int height {0};
	std::vector<uint32_t> pixels;

	uint32_t at (int x, int y) const { return pixels[static_cast<size_t> (y) * width + x]; }
	bool empty () const { return pixels.empty (); }
	/** Pixels that differ inside r (or outside it). */
	int countDifferences (const Image& other, const VSTGUI::CRect& r, bool inside = true) const;
	/** Pixels within 'tolerance' of rgb in each channel. */
	int countColor (uint32_t rgb, int tolerance = 0) const;
	int countColorIn (const VSTGUI::CRect& r, uint32_t rgb, int tolerance = 0) const;
	int countDistinctColors (const VSTGUI::CRect& r) const;
	/** How far left (0 to maxShift pixels) the inside of r has moved since 'earlier' showed it:
	    the shift that leaves the fewest pixels different, and how many those are. */
	std::pair<int, int> leftShiftSince (const Image& earlier, const VSTGUI::CRect& r, int maxShift) const;
	/** Written with the platform's own PNG encoder (x11support.cpp, win32support.cpp). */
	bool savePng (const std::string& path) const;
};

} // namespace KVTest
