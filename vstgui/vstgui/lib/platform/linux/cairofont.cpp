// Fonts for cairo: the face is found through fontconfig, which falls back to any installed
// font when the family asked for is missing. A system without a single font file still gets
// legible text from a small line font built in here.
#include "cairodrawcontext.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>

namespace VSTGUI {
namespace Cairo {

namespace {

class FaceCache
{
public:
	~FaceCache ()
	{
		for (auto& entry : faces)
			if (entry.second)
				cairo_font_face_destroy (entry.second);
	}

	cairo_font_face_t* get (const CFontDesc& font)
	{
		const std::string key = font.getName () + '\n' + std::to_string (font.getStyle ());
		auto it = faces.find (key);
		if (it != faces.end ())
			return it->second;
		cairo_font_face_t* face = find (font);
		faces.emplace (key, face);
		return face;
	}

private:
	static cairo_font_face_t* find (const CFontDesc& font)
	{
		FcPattern* pattern = FcPatternCreate ();
		if (!pattern)
			return nullptr;
		if (!font.getName ().empty ())
			FcPatternAddString (pattern, FC_FAMILY,
			                    reinterpret_cast<const FcChar8*> (font.getName ().data ()));
		FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> ("sans-serif"));
		FcPatternAddInteger (pattern, FC_WEIGHT,
		                     (font.getStyle () & kBoldFace) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
		FcPatternAddInteger (pattern, FC_SLANT,
		                     (font.getStyle () & kItalicFace) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
		FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
		FcDefaultSubstitute (pattern);
		FcResult result = FcResultNoMatch;
		FcPattern* match = FcFontMatch (nullptr, pattern, &result);
		FcPatternDestroy (pattern);
		if (!match)
			return nullptr;

		cairo_font_face_t* face = nullptr;
		FcChar8* file = nullptr;
		if (FcPatternGetString (match, FC_FILE, 0, &file) == FcResultMatch && file &&
		    access (reinterpret_cast<const char*> (file), R_OK) == 0)
		{
			face = cairo_ft_font_face_create_for_pattern (match);
			if (face && cairo_font_face_status (face) != CAIRO_STATUS_SUCCESS)
			{
				cairo_font_face_destroy (face);
				face = nullptr;
			}
		}
		FcPatternDestroy (match);
		return face;
	}

	std::map<std::string, cairo_font_face_t*> faces;
};

FaceCache& faceCache ()
{
	static FaceCache cache;
	return cache;
}

// Glyphs on a grid 4 wide and 6 high (0 at the top, 6 on the baseline): strokes separated
// by blanks, each a run of "xy" points.
const char* glyphStrokes (char c)
{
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

cairo_font_face_t* getFontFace (const CFontDesc& font) { return faceCache ().get (font); }

double fallbackTextWidth (const char* text, double size)
{
	const size_t n = glyphCount (text);
	return n == 0 ? 0. : (n * kAdvance - 2.) * kUnit * size;
}

void drawFallbackText (cairo_t* cr, const char* text, double x, double baseline, double size)
{
	const double unit = kUnit * size;
	cairo_save (cr);
	cairo_set_line_width (cr, std::max (1., size * 0.09));
	cairo_set_line_cap (cr, CAIRO_LINE_CAP_ROUND);
	cairo_set_line_join (cr, CAIRO_LINE_JOIN_ROUND);
	const double top = baseline - 6. * unit;
	for (auto p = reinterpret_cast<const unsigned char*> (text); *p; ++p)
	{
		if ((*p & 0xC0) == 0x80)
			continue;
		const char* strokes = glyphStrokes (*p < 0x80 ? static_cast<char> (*p) : '\x01');
		bool first = true;
		for (const char* s = strokes; *s;)
		{
			if (*s == ' ')
			{
				first = true;
				++s;
				continue;
			}
			if (!s[1])
				break;
			const double gx = x + (s[0] - '0') * unit;
			const double gy = top + (s[1] - '0') * unit;
			if (first)
				cairo_move_to (cr, gx, gy);
			else
				cairo_line_to (cr, gx, gy);
			first = false;
			s += 2;
		}
		x += kAdvance * unit;
	}
	cairo_stroke (cr);
	cairo_restore (cr);
}

} // namespace Cairo
} // namespace VSTGUI
