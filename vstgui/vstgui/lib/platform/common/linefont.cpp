/*
 * Turns text into polylines on a small grid scaled by the font size. Each UTF-8 character maps to
 * one glyph's stroke list, whose digit pairs become points, and forEachStroke passes every
 * finished stroke to the caller's callback before moving the pen one advance to the right.
 * textWidth counts characters in the same way, so it matches what forEachStroke draws.
 */
#include "linefont.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace VSTGUI {
namespace LineFont {

namespace {

// Glyphs on a grid 4 wide and 6 high (0 at the top, 6 on the baseline): strokes separated
// by blanks, each a run of "xy" points.
const char* glyphStrokes (char c)
{
	// Lower-case letters use the upper-case glyphs.
	switch (std::toupper (static_cast<unsigned char> (c)))
	{
		case '0': return "0040460600 0640";
		case '1': return "1120 2026 1636";
		case '2': return "004043030646";
		case '3': return "00404606 0343";
		case '4': return "000343 4046";
		case '5': return "400003434606";
		case '6': return "400006464303";
		case '7': return "004016";
		case '8': return "0040460600 0343";
		case '9': return "064640000343";
		case 'A': return "0602204246 0343";
		case 'B': return "06003041423303 3344453606";
		case 'C': return "40000646";
		case 'D': return "00304244360600";
		case 'E': return "40000646 0333";
		case 'F': return "400006 0333";
		case 'G': return "400006464323";
		case 'H': return "0006 4046 0343";
		case 'I': return "1030 2026 1636";
		case 'J': return "40460604";
		case 'K': return "0006 400346";
		case 'L': return "000646";
		case 'M': return "0600234046";
		case 'N': return "06004640";
		case 'O': return "0040460600";
		case 'P': return "0600404303";
		case 'Q': return "0040460600 2446";
		case 'R': return "060040430346";
		case 'S': return "400003434606";
		case 'T': return "0040 2026";
		case 'U': return "00064640";
		case 'V': return "002640";
		case 'W': return "0006234640";
		case 'X': return "0046 4006";
		case 'Y': return "002340 2326";
		case 'Z': return "00400646";
		case ' ': return "";
		case '.': return "2526";
		case ',': return "2517";
		case '-': return "1333";
		case '+': return "1333 2224";
		case '=': return "1232 1434";
		case '_': return "0646";
		case ':': return "2122 2526";
		case '/': return "0640";
		case '%': return "0640 0001 4546";
		case '(': return "30121436";
		case ')': return "10323416";
		case '!': return "2024 2526";
		case '?': return "01103041422324 2526";
		case '\'': return "2021";
		case '"': return "1011 3031";
		default: return "0040460600"; // anything else shows as a box, never as nothing
	}
}

constexpr double kUnit = 0.12;   // grid step per point of font size
constexpr double kAdvance = 6.;  // grid steps per character

size_t glyphCount (const char* text)
{
	// One glyph per UTF-8 character: continuation bytes do not count.
	size_t n = 0;
	for (auto p = reinterpret_cast<const unsigned char*> (text); *p; ++p)
		if ((*p & 0xC0) != 0x80)
			++n;
	return n;
}

} // namespace

double textWidth (const char* text, double size)
{
	const size_t n = text ? glyphCount (text) : 0;
	// Each glyph advances 6 grid steps, less the 2 blank ones after the last: 3 characters at size
	// 10 give (18 − 2) × 1.2 = 19.2; empty or null text gives 0.
	return n == 0 ? 0. : (n * kAdvance - 2.) * kUnit * size;
}

// Never thinner than one unit: size 10 gives 1, size 20 gives 1.8.
double strokeWidth (double size) { return std::max (1., size * 0.09); }

void forEachStroke (const char* text, double x, double baseline, double size,
                    const std::function<void (const CPoint* points, size_t count)>& stroke)
{
	if (!text)
		return;
	const double unit = kUnit * size;
	const double top = baseline - 6. * unit;
	std::vector<CPoint> points;
	auto flush = [&] {
		if (points.size () >= 2)
			stroke (points.data (), points.size ());
		points.clear ();
	};
	for (auto p = reinterpret_cast<const unsigned char*> (text); *p; ++p)
	{
		if ((*p & 0xC0) == 0x80)
			continue;
		// Continuation bytes were skipped above, and any non-ASCII lead byte becomes a code with
		// no glyph of its own, so it draws once, as the default box.
		const char* strokes = glyphStrokes (*p < 0x80 ? static_cast<char> (*p) : '\x01');
		for (const char* s = strokes; *s;)
		{
			if (*s == ' ')
			{
				flush ();
				++s;
				continue;
			}
			// A lone digit at the end is not a point and ends the glyph.
			if (!s[1])
				break;
			// Each digit counts grid steps: at size 10 the unit is 1.2, so the digits 2 and 3 land
			// at x + 2.4, top + 3.6.
			points.emplace_back (x + (s[0] - '0') * unit, top + (s[1] - '0') * unit);
			s += 2;
		}
		// Strokes never run from one glyph into the next, and a stroke of a single point is
		// dropped by flush.
		flush ();
		x += kAdvance * unit;
	}
}

} // namespace LineFont
} // namespace VSTGUI
