#pragma once

#include "../lib/crect.h"

#include <map>
#include <optional>
#include <string>

namespace VSTGUI {

/** The attributes of one element of a UI description, by name. */
class UIAttributes
{
public:
	void setAttribute (const std::string& name, const std::string& value);
	bool hasAttribute (const std::string& name) const;
	const std::string* getAttributeValue (const std::string& name) const;
	bool removeAttribute (const std::string& name);
	size_t size () const { return attributes.size (); }

	/** Typed readers: nothing when the attribute is missing or not of that form. */
	std::optional<double> getDoubleAttribute (const std::string& name) const;
	std::optional<int32_t> getIntegerAttribute (const std::string& name) const;
	std::optional<bool> getBooleanAttribute (const std::string& name) const;
	/** "x, y" */
	std::optional<CPoint> getPointAttribute (const std::string& name) const;

	auto begin () const { return attributes.begin (); }
	auto end () const { return attributes.end (); }

	/** Number parsing that does not depend on the process locale. */
	static std::optional<double> parseDouble (const std::string& text);
	static std::optional<int32_t> parseInteger (const std::string& text);
	static std::optional<CPoint> parsePoint (const std::string& text);

private:
	std::map<std::string, std::string> attributes;
};

} // namespace VSTGUI
