/*
 * Holds a color as four 8-bit channels, compares colors channel by channel and gives each channel
 * as a share of 255; named constants cover common colors.
 */
#pragma once

#include <cstdint>

namespace VSTGUI {

struct CColor
{
	// With no arguments the color is opaque white; alpha 255 is fully opaque.
	constexpr CColor (uint8_t r = 255, uint8_t g = 255, uint8_t b = 255, uint8_t a = 255)
	: red (r), green (g), blue (b), alpha (a)
	{
	}
	constexpr bool operator== (const CColor& c) const
	{
		return red == c.red && green == c.green && blue == c.blue && alpha == c.alpha;
	}
	constexpr bool operator!= (const CColor& c) const { return !(*this == c); }

	// 0 maps to 0.0 and 255 to 1.0; 127 gives about 0.498.
	double normRed () const { return red / 255.; }
	double normGreen () const { return green / 255.; }
	double normBlue () const { return blue / 255.; }
	double normAlpha () const { return alpha / 255.; }

	uint8_t red;
	uint8_t green;
	uint8_t blue;
	uint8_t alpha;
};

// Alpha 0 makes it fully see-through whatever the other channels hold.
inline constexpr CColor kTransparentCColor {255, 255, 255, 0};
inline constexpr CColor kBlackCColor {0, 0, 0, 255};
inline constexpr CColor kWhiteCColor {255, 255, 255, 255};
inline constexpr CColor kGreyCColor {127, 127, 127, 255};
inline constexpr CColor kRedCColor {255, 0, 0, 255};
inline constexpr CColor kGreenCColor {0, 255, 0, 255};
inline constexpr CColor kBlueCColor {0, 0, 255, 255};
inline constexpr CColor kYellowCColor {255, 255, 0, 255};

} // namespace VSTGUI
