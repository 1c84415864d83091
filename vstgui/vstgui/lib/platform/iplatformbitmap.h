#pragma once

#include "../cpoint.h"

namespace VSTGUI {

/** Pixels of one bitmap file, held by the platform. */
class IPlatformBitmap : public CBaseObject
{
public:
	/** Size in device pixels. */
	virtual CPoint getSize () const = 0;
	/** Pixels per coordinate unit this image was drawn for (2 for "#2x" images). */
	virtual double getScaleFactor () const = 0;
};

} // namespace VSTGUI
