// The areas of a window that wait to be drawn, in device pixels: overlapping ones are
// merged, and past a handful they become their union (one large paint is cheaper than
// many small ones).
#pragma once

#include "../../crect.h"

#include <utility>
#include <vector>

namespace VSTGUI {

class DirtyRegion
{
public:
	static constexpr size_t kMaxRects = 8;

	/** Adds pixels, bounded to a window of width × height. */
	void add (CRect pixels, CCoord width, CCoord height)
	{
		pixels.makeIntegral ();
		pixels.bound (CRect (0., 0., width, height));
		if (pixels.isEmpty ())
			return;
		for (auto it = rects.begin (); it != rects.end ();)
		{
			if (it->rectOverlap (pixels))
			{
				pixels.unite (*it);
				rects.erase (it);
				it = rects.begin (); // the union may now touch earlier ones
			}
			else
				++it;
		}
		rects.push_back (pixels);
		if (rects.size () > kMaxRects)
		{
			CRect all;
			for (auto& r : rects)
				all.unite (r);
			rects.assign (1, all);
		}
	}

	bool empty () const { return rects.empty (); }
	void clear () { rects.clear (); }
	/** The areas, leaving the region empty. */
	std::vector<CRect> take ()
	{
		std::vector<CRect> taken = std::move (rects);
		rects.clear ();
		return taken;
	}

private:
	std::vector<CRect> rects;
};

} // namespace VSTGUI
