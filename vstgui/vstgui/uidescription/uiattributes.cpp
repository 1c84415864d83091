/*
 * Stores a UI description's attributes as name-to-text pairs and reads them back as numbers,
 * points or booleans. Each typed getter looks up the text and then parses it. A missing name and
 * malformed text both give an empty optional, so callers cannot tell one from the other. Parsing
 * trims surrounding whitespace and rejects any extra characters.
 */
#include "uiattributes.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

namespace VSTGUI {

namespace {
// Only space, tab, newline and carriage return are stripped. Other whitespace, such as a vertical
// tab, stays and makes parsing fail.
std::string_view trim (std::string_view s)
{
	while (!s.empty () && (s.front () == ' ' || s.front () == '\t' || s.front () == '\n' || s.front () == '\r'))
		s.remove_prefix (1);
	while (!s.empty () && (s.back () == ' ' || s.back () == '\t' || s.back () == '\n' || s.back () == '\r'))
		s.remove_suffix (1);
	return s;
}

std::optional<double> toDouble (std::string_view s)
{
	s = trim (s);
	if (!s.empty () && s.front () == '+')
		s.remove_prefix (1);
	// A number as the C locale writes it, whatever the process's locale, and nothing around
	// it (std::from_chars for floating point needs a newer C++ runtime than the oldest one
	// the release files are built with).
	if (s.empty () || !(std::isdigit (static_cast<unsigned char> (s.front ())) || s.front () == '-' ||
	                    s.front () == '.'))
		return {};
	std::istringstream stream {std::string (s)};
	stream.imbue (std::locale::classic ());
	double v {};
	stream >> v;
	// Trailing text is rejected: for "1.5px", peek finds 'p' rather than end of stream. A value
	// that overflows a double, such as "1e400", sets fail.
	if (stream.fail () || stream.peek () != std::char_traits<char>::eof () || !std::isfinite (v))
		return {};
	return v;
}
} // namespace

void UIAttributes::setAttribute (const std::string& name, const std::string& value)
{
	// Setting a name that already exists replaces its old value.
	attributes[name] = value;
}

bool UIAttributes::hasAttribute (const std::string& name) const
{
	return attributes.find (name) != attributes.end ();
}

const std::string* UIAttributes::getAttributeValue (const std::string& name) const
{
	auto it = attributes.find (name);
	return it == attributes.end () ? nullptr : &it->second;
}

bool UIAttributes::removeAttribute (const std::string& name) { return attributes.erase (name) > 0; }

std::optional<double> UIAttributes::parseDouble (const std::string& text) { return toDouble (text); }

std::optional<int32_t> UIAttributes::parseInteger (const std::string& text)
{
	auto s = trim (text);
	// The '+' is stripped by hand because from_chars does not accept it.
	if (!s.empty () && s.front () == '+')
		s.remove_prefix (1);
	int64_t v {};
	// Parsing into int64 lets the range check below reject text such as "3000000000". Text beyond
	// int64 fails through ec instead.
	auto [end, ec] = std::from_chars (s.data (), s.data () + s.size (), v);
	if (ec != std::errc () || end != s.data () + s.size () || s.empty () ||
	    v < std::numeric_limits<int32_t>::min () || v > std::numeric_limits<int32_t>::max ())
		return {};
	return static_cast<int32_t> (v);
}

std::optional<CPoint> UIAttributes::parsePoint (const std::string& text)
{
	const auto comma = text.find (',');
	// Exactly one comma is required, so "1,2,3" is rejected. Each side is trimmed, so " 10 , 20 "
	// gives (10, 20).
	if (comma == std::string::npos || text.find (',', comma + 1) != std::string::npos)
		return {};
	auto x = toDouble (std::string_view (text).substr (0, comma));
	auto y = toDouble (std::string_view (text).substr (comma + 1));
	if (!x || !y)
		return {};
	return CPoint (*x, *y);
}

std::optional<double> UIAttributes::getDoubleAttribute (const std::string& name) const
{
	auto* v = getAttributeValue (name);
	return v ? parseDouble (*v) : std::nullopt;
}

std::optional<int32_t> UIAttributes::getIntegerAttribute (const std::string& name) const
{
	auto* v = getAttributeValue (name);
	return v ? parseInteger (*v) : std::nullopt;
}

std::optional<bool> UIAttributes::getBooleanAttribute (const std::string& name) const
{
	auto* v = getAttributeValue (name);
	if (!v)
		return {};
	const auto s = trim (*v);
	// The match is case-sensitive, so "True" or "1" gives an empty optional.
	if (s == "true")
		return true;
	if (s == "false")
		return false;
	return {};
}

std::optional<CPoint> UIAttributes::getPointAttribute (const std::string& name) const
{
	auto* v = getAttributeValue (name);
	return v ? parsePoint (*v) : std::nullopt;
}

} // namespace VSTGUI
