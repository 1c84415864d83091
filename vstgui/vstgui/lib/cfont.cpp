#include "cfont.h"

namespace VSTGUI {

namespace {
// The family is a wish: the platform falls back to whatever font the system has.
constexpr const char* kDefaultFamily = "DejaVu Sans";
} // namespace

CFontRef getNormalFont ()
{
	static CFontDesc font (kDefaultFamily, 12.);
	return &font;
}

CFontRef getSystemFont ()
{
	static CFontDesc font (kDefaultFamily, 12.);
	return &font;
}

} // namespace VSTGUI
