/*
 * Measures a menu's items once into rows stacked inside a border, then answers hit tests, keyboard
 * steps between enabled rows and drawing from those rows. The rects are in the menu's own
 * coordinates, and size covers the whole popup.
 */
#include "menulayout.h"

#include <algorithm>
#include <cmath>

namespace VSTGUI {

namespace {
constexpr CColor kMenuBack {43, 46, 51, 255};
constexpr CColor kMenuFrame {14, 15, 17, 255};
constexpr CColor kMenuText {232, 234, 237, 255};
constexpr CColor kMenuDisabled {108, 114, 123, 255};
constexpr CColor kMenuSeparator {70, 74, 80, 255};
constexpr CColor kMenuHighlight {40, 128, 145, 255};
} // namespace

MenuLayout::MenuLayout (const COptionMenu& menu, CDrawContext& measure)
{
	measure.setFont (getNormalFont ());
	CCoord textWidth = 0.;
	CCoord y = kBorder;
	for (auto& item : menu.getItems ())
	{
		const CCoord h = item.isSeparator () ? kSeparatorHeight : kRowHeight;
		// Rows start with no width; once every title is measured, they all get the same right
		// edge.
		rows.push_back ({CRect (kBorder, y, kBorder, y + h), item.getTitle (), item.isSeparator (),
		                 item.isEnabled (), item.isChecked ()});
		if (!item.isSeparator ())
			textWidth = std::max (textWidth, measure.getStringWidth (item.getTitle ().data ()));
		y += h;
	}
	const CCoord width = std::max (kMinWidth, std::ceil (textWidth) + kCheckColumn + kRightMargin);
	for (auto& row : rows)
		row.rect.right = kBorder + width;
	size = CPoint (width + 2. * kBorder, y + kBorder);
}

int32_t MenuLayout::indexAt (const CPoint& p) const
{
	for (size_t i = 0; i < rows.size (); ++i)
	{
		if (rows[i].rect.pointInside (p))
			return rows[i].enabled ? static_cast<int32_t> (i) : -1;
	}
	return -1;
}

int32_t MenuLayout::nextSelectable (int32_t from, int direction) const
{
	const auto n = static_cast<int32_t> (rows.size ());
	if (n == 0)
		return -1;
	// With no current row, a forward step starts before the first row and a backward step after
	// the last, so the first step lands on an end row.
	int32_t i = from < 0 ? (direction > 0 ? -1 : n) : from;
	for (int32_t step = 0; step < n; ++step)
	{
		// Wraps both ways: with 5 rows, a step back from 0 gives ((−1 % 5) + 5) % 5 = 4. After n
		// steps with no enabled row, the result is −1.
		i = ((i + (direction > 0 ? 1 : -1)) % n + n) % n;
		if (rows[static_cast<size_t> (i)].enabled)
			return i;
	}
	return -1;
}

void MenuLayout::draw (CDrawContext& context, int32_t highlighted) const
{
	const CRect all (0., 0., size.x, size.y);
	context.setFillColor (kMenuBack);
	context.drawRect (all, kDrawFilled);
	context.setFrameColor (kMenuFrame);
	context.setLineWidth (1.);
	context.drawRect (CRect (all).inset (0.5, 0.5), kDrawStroked);
	context.setFont (getNormalFont ());
	for (size_t i = 0; i < rows.size (); ++i)
	{
		const Row& row = rows[i];
		if (row.separator)
		{
			const CCoord y = std::floor (row.rect.getCenter ().y) + 0.5;
			context.setFrameColor (kMenuSeparator);
			context.setLineWidth (1.);
			context.drawLine (CPoint (row.rect.left + 6., y), CPoint (row.rect.right - 6., y));
			continue;
		}
		// A disabled row is never highlighted, even when it is the one passed in.
		const bool lit = static_cast<int32_t> (i) == highlighted && row.enabled;
		if (lit)
		{
			context.setFillColor (kMenuHighlight);
			context.drawRect (row.rect, kDrawFilled);
		}
		const CColor text = row.enabled ? kMenuText : kMenuDisabled;
		if (row.checked)
		{
			// A tick in the left column.
			const CPoint c (row.rect.left + kCheckColumn / 2., row.rect.getCenter ().y);
			context.setFrameColor (text);
			context.setLineWidth (2.);
			context.drawLine (c + CPoint (-5., 0.), c + CPoint (-1.5, 4.));
			context.drawLine (c + CPoint (-1.5, 4.), c + CPoint (5., -4.));
		}
		context.setFontColor (text);
		CRect textRect (row.rect);
		textRect.left += kCheckColumn;
		context.drawString (row.title.data (), textRect, kLeftText);
	}
}

} // namespace VSTGUI
