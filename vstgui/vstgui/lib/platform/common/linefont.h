// A small font of straight strokes, built in, for systems that have no font file at all:
// text must never come out as nothing.
#pragma once

#include "../../cpoint.h"

#include <cstddef>
#include <functional>

namespace VSTGUI {
namespace LineFont {

/** Advance of the UTF-8 text at the size (points). */
double textWidth (const char* text, double size);
/** The pen width for the size. */
double strokeWidth (double size);
/** Each stroke of the text as a polyline of at least two points, the first glyph's left edge
    at x and its baseline at baseline. */
void forEachStroke (const char* text, double x, double baseline, double size,
                    const std::function<void (const CPoint* points, size_t count)>& stroke);

} // namespace LineFont
} // namespace VSTGUI
