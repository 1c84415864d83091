/*
 * Axis-aligned rectangles stored by their four edges, with geometry queries and in-place
 * operations that return the rectangle for chaining.
 */
#pragma once

#include "cpoint.h"

#include <algorithm>
#include <cmath>

namespace VSTGUI {

/** A rectangle by its edges; right and bottom lie just outside. */
struct CRect
{
	constexpr CRect (CCoord l = 0., CCoord t = 0., CCoord r = 0., CCoord b = 0.)
	: left (l), top (t), right (r), bottom (b)
	{
	}
	// The second point is a size, not a corner.
	constexpr CRect (const CPoint& origin, const CPoint& size)
	: left (origin.x), top (origin.y), right (origin.x + size.x), bottom (origin.y + size.y)
	{
	}

	CCoord getWidth () const { return right - left; }
	CCoord getHeight () const { return bottom - top; }
	CRect& setWidth (CCoord w)
	{
		right = left + w;
		return *this;
	}
	CRect& setHeight (CCoord h)
	{
		bottom = top + h;
		return *this;
	}
	CPoint getTopLeft () const { return {left, top}; }
	CPoint getBottomRight () const { return {right, bottom}; }
	CPoint getSize () const { return {getWidth (), getHeight ()}; }
	CPoint getCenter () const { return {left + getWidth () / 2., top + getHeight () / 2.}; }
	// Inverted and zero-sized rectangles are empty, and so is any with a NaN edge, because the
	// comparisons are negated.
	bool isEmpty () const { return !(right > left) || !(bottom > top); }

	CRect& offset (CCoord dx, CCoord dy)
	{
		left += dx;
		right += dx;
		top += dy;
		bottom += dy;
		return *this;
	}
	CRect& offset (const CPoint& p) { return offset (p.x, p.y); }
	CRect& offsetInverse (const CPoint& p) { return offset (-p.x, -p.y); }
	// Keeps the size and puts the top-left corner at p.
	CRect& moveTo (const CPoint& p) { return offset (p.x - left, p.y - top); }
	// Positive values shrink the rectangle from every side: a rectangle from 0 to 10 inset by 6
	// gets left 6 and right 4, which isEmpty counts as empty.
	CRect& inset (CCoord dx, CCoord dy)
	{
		left += dx;
		right -= dx;
		top += dy;
		bottom -= dy;
		return *this;
	}
	CRect& extend (CCoord dx, CCoord dy) { return inset (-dx, -dy); }

	bool pointInside (const CPoint& p) const
	{
		// Half-open: points on the right or bottom edge lie outside.
		return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
	}
	/** r lies wholly inside. */
	bool contains (const CRect& r) const
	{
		return r.left >= left && r.top >= top && r.right <= right && r.bottom <= bottom;
	}
	bool rectOverlap (const CRect& r) const
	{
		// Rectangles that only touch along an edge do not overlap.
		return right > r.left && left < r.right && bottom > r.top && top < r.bottom;
	}
	/** Intersects with r; an empty result keeps left/top and has zero size. */
	CRect& bound (const CRect& r)
	{
		left = std::max (left, r.left);
		top = std::max (top, r.top);
		// Taking max with the new left and top gives disjoint results zero size: bounding 0 to 10
		// by 20 to 30 gives left 20 and right 20.
		right = std::max (left, std::min (right, r.right));
		bottom = std::max (top, std::min (bottom, r.bottom));
		return *this;
	}
	CRect& unite (const CRect& r)
	{
		// Empty rectangles add nothing, and an empty one here is replaced by r whole, so an empty
		// rectangle's position never stretches the result.
		if (r.isEmpty ())
			return *this;
		if (isEmpty ())
			return *this = r;
		left = std::min (left, r.left);
		top = std::min (top, r.top);
		right = std::max (right, r.right);
		bottom = std::max (bottom, r.bottom);
		return *this;
	}
	/** Grows outward to whole numbers. */
	CRect& makeIntegral ()
	{
		// For example 1.2 to 3.4 becomes 1 to 4.
		left = std::floor (left);
		top = std::floor (top);
		right = std::ceil (right);
		bottom = std::ceil (bottom);
		return *this;
	}
	CRect& scale (CCoord f)
	{
		// Scales about the origin (0, 0), so the position moves as well as the size.
		left *= f;
		top *= f;
		right *= f;
		bottom *= f;
		return *this;
	}

	bool operator== (const CRect& r) const
	{
		return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
	}
	bool operator!= (const CRect& r) const { return !(*this == r); }

	CCoord left;
	CCoord top;
	CCoord right;
	CCoord bottom;
};

} // namespace VSTGUI
