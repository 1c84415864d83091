// The areas of a window that wait to be drawn, in device pixels: overlapping ones are
// merged, and past a handful the two whose union adds the least area become one (a few
// paints are cheaper than many small ones, and far-apart areas, such as two meters at the
// window's edges, must not become the whole window).
#pragma once

#include "../../crect.h"

#include <algorithm>
#include <cstddef>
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
		while (rects.size () > kMaxRects)
			mergeCheapestPair ();
	}

	bool empty () const { return rects.empty (); }
	bool overlaps (const CRect& r) const
	{
		return std::any_of (rects.begin (), rects.end (), [&] (const CRect& x) { return x.rectOverlap (r); });
	}
	void clear () { rects.clear (); }
	/** The areas, leaving the region empty. */
	std::vector<CRect> take ()
	{
		std::vector<CRect> taken = std::move (rects);
		rects.clear ();
		return taken;
	}

private:
	static CCoord area (const CRect& r) { return r.getWidth () * r.getHeight (); }

	void mergeCheapestPair ()
	{
		size_t a = 0, b = 1;
		CCoord best = -1.;
		for (size_t i = 0; i < rects.size (); ++i)
			for (size_t j = i + 1; j < rects.size (); ++j)
			{
				const CCoord added = area (CRect (rects[i]).unite (rects[j])) - area (rects[i]) - area (rects[j]);
				if (best < 0. || added < best)
				{
					best = added;
					a = i;
					b = j;
				}
			}
		const CRect merged = CRect (rects[a]).unite (rects[b]);
		rects.erase (rects.begin () + static_cast<std::ptrdiff_t> (b));
		rects.erase (rects.begin () + static_cast<std::ptrdiff_t> (a));
		// The union may overlap others now: added like a new area.
		add (merged, kNoBound, kNoBound);
	}

	static constexpr CCoord kNoBound = 1e9;
	std::vector<CRect> rects;
};

} // namespace VSTGUI
