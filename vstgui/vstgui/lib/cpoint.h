/*
 * A 2-D point or offset. The offset forms change the point in place and return it for chaining,
 * while the operators return new values.
 */
#pragma once

#include "vstguibase.h"

namespace VSTGUI {

struct CPoint
{
	constexpr CPoint (CCoord x = 0., CCoord y = 0.) : x (x), y (y) {}

	CPoint& offset (CCoord dx, CCoord dy)
	{
		x += dx;
		y += dy;
		return *this;
	}
	CPoint& offset (const CPoint& p) { return offset (p.x, p.y); }
	// Subtracts p, undoing offset (p).
	CPoint& offsetInverse (const CPoint& p) { return offset (-p.x, -p.y); }

	CPoint operator+ (const CPoint& p) const { return {x + p.x, y + p.y}; }
	CPoint operator- (const CPoint& p) const { return {x - p.x, y - p.y}; }
	// Scales both coordinates by f.
	CPoint operator* (CCoord f) const { return {x * f, y * f}; }
	CPoint& operator+= (const CPoint& p) { return offset (p); }
	CPoint& operator-= (const CPoint& p) { return offsetInverse (p); }
	bool operator== (const CPoint& p) const { return x == p.x && y == p.y; }
	bool operator!= (const CPoint& p) const { return !(*this == p); }

	CCoord x;
	CCoord y;
};

} // namespace VSTGUI
