#pragma once

#include "../lib/ccolor.h"
#include "../lib/vstguibase.h"

namespace VSTGUI {

class CBitmap;
class CFontDesc;
class UIAttributes;

/** The resources of a UI description, by the names that its views use. */
class IUIDescription
{
public:
	virtual ~IUIDescription () noexcept = default;

	virtual CBitmap* getBitmap (UTF8StringPtr name) const = 0;
	virtual CFontDesc* getFont (UTF8StringPtr name) const = 0;
	/** A named colour, or a literal "#rrggbb" / "#rrggbbaa". */
	virtual bool getColor (UTF8StringPtr name, CColor& color) const = 0;
	/** The tag registered for a control-tag name, or -1. */
	virtual int32_t getTagForName (UTF8StringPtr name) const = 0;
	/** The attributes of a template, or none. */
	virtual const UIAttributes* getViewAttributes (UTF8StringPtr name) const = 0;
};

} // namespace VSTGUI
