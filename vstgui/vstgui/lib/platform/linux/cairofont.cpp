// Fonts for cairo: the face is found through fontconfig, which falls back to any installed
// font when the family asked for is missing. A system without a single font file still gets
// legible text from the library's line font (common/linefont.h).
#include "cairodrawcontext.h"

#include "../common/linefont.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <cstring>
#include <map>
#include <string>
#include <unistd.h>

namespace VSTGUI {
namespace Cairo {

namespace {

// Maps each font name and style pair to one face for the life of the process, so fontconfig is
// searched once per pair; the faces are destroyed along with the static cache.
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
		// The newline separates the name from the style number so that no two different pairs can
		// form the same key.
		const std::string key = font.getName () + '\n' + std::to_string (font.getStyle ());
		auto it = faces.find (key);
		if (it != faces.end ())
			return it->second;
		cairo_font_face_t* face = find (font);
		// A null result is cached too, so a font that cannot be found is not searched for again.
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
		// sans-serif follows the requested family, so it is what fontconfig matches when the name
		// is empty or not installed.
		FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> ("sans-serif"));
		FcPatternAddInteger (pattern, FC_WEIGHT,
		                     (font.getStyle () & kBoldFace) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
		FcPatternAddInteger (pattern, FC_SLANT,
		                     (font.getStyle () & kItalicFace) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
		// Configuration and default substitution fill in the pattern before matching.
		FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
		FcDefaultSubstitute (pattern);
		FcResult result = FcResultNoMatch;
		FcPattern* match = FcFontMatch (nullptr, pattern, &result);
		FcPatternDestroy (pattern);
		if (!match)
			return nullptr;

		cairo_font_face_t* face = nullptr;
		FcChar8* file = nullptr;
		// Only a matched file that exists and can be read becomes a face; otherwise callers get
		// null and draw with the line font.
		if (FcPatternGetString (match, FC_FILE, 0, &file) == FcResultMatch && file &&
		    access (reinterpret_cast<const char*> (file), R_OK) == 0)
		{
			face = cairo_ft_font_face_create_for_pattern (match);
			// A face created in an error state is destroyed and reported as none.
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

} // namespace

cairo_font_face_t* getFontFace (const CFontDesc& font) { return faceCache ().get (font); }

double fallbackTextWidth (const char* text, double size) { return LineFont::textWidth (text, size); }

void drawFallbackText (cairo_t* cr, const char* text, double x, double baseline, double size)
{
	cairo_save (cr);
	cairo_set_line_width (cr, LineFont::strokeWidth (size));
	cairo_set_line_cap (cr, CAIRO_LINE_CAP_ROUND);
	cairo_set_line_join (cr, CAIRO_LINE_JOIN_ROUND);
	// Each stroke of the line font becomes one sub-path, and all of them are stroked together at a
	// width derived from the size.
	LineFont::forEachStroke (text, x, baseline, size, [cr] (const CPoint* points, size_t count) {
		cairo_move_to (cr, points[0].x, points[0].y);
		for (size_t i = 1; i < count; ++i)
			cairo_line_to (cr, points[i].x, points[i].y);
	});
	cairo_stroke (cr);
	cairo_restore (cr);
}

} // namespace Cairo
} // namespace VSTGUI
