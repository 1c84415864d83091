// A popup menu as the library draws it where the system has no menu of its own (X11): rows,
// sizes and colours, hit testing and keyboard movement, in menu units (device pixels divided
// by the menu's scale). The back end supplies the window, the input and a draw context.
#pragma once

#include "../../cdrawcontext.h"
#include "../../controls/coptionmenu.h"

#include <vector>

namespace VSTGUI {

class MenuLayout
{
public:
	/** Lays the menu's entries out; the context measures the titles. */
	MenuLayout (const COptionMenu& menu, CDrawContext& measure);

	CPoint getSize () const { return size; }
	/** The entry that can be chosen under p, or -1. */
	int32_t indexAt (const CPoint& p) const;
	/** The next entry that can be chosen from 'from' in direction +1 or -1 (wrapping round);
	    from -1 the first (or last). -1 when the menu has none. */
	int32_t nextSelectable (int32_t from, int direction) const;
	void draw (CDrawContext& context, int32_t highlighted) const;

	static constexpr CCoord kRowHeight = 22.;
	static constexpr CCoord kSeparatorHeight = 9.;
	static constexpr CCoord kBorder = 4.;
	static constexpr CCoord kCheckColumn = 24.;
	static constexpr CCoord kRightMargin = 20.;
	static constexpr CCoord kMinWidth = 120.;

private:
	struct Row
	{
		CRect rect;
		std::string title;
		bool separator;
		bool enabled;
		bool checked;
	};
	std::vector<Row> rows;
	CPoint size;
};

} // namespace VSTGUI
