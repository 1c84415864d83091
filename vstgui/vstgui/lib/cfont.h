#pragma once

#include "vstguibase.h"

#include <string>

namespace VSTGUI {

enum CTxtFace : int32_t
{
	kNormalFace = 0,
	kBoldFace = 1 << 1,
	kItalicFace = 1 << 2
};

/** A font by family, size in points and style; the platform finds the face. */
class CFontDesc : public CBaseObject
{
public:
	CFontDesc (UTF8StringPtr name = "", CCoord size = 12., int32_t style = kNormalFace)
	: name (name ? name : ""), size (size), style (style)
	{
	}
	const std::string& getName () const { return name; }
	CCoord getSize () const { return size; }
	int32_t getStyle () const { return style; }

private:
	std::string name;
	CCoord size;
	int32_t style;
};
using CFontRef = CFontDesc*;

/** The library's default fonts, alive for the module's life. */
CFontRef getNormalFont ();
CFontRef getSystemFont ();

} // namespace VSTGUI
