/*
 * A UTF-8 string owned by value that converts to a C string pointer. A null pointer counts as the
 * empty string, both when building and when comparing.
 */
#pragma once

#include "vstguibase.h"

#include <string>

namespace VSTGUI {

/** UTF-8 text held by value. */
class UTF8String
{
public:
	UTF8String (UTF8StringPtr s = nullptr) : str (s ? s : "") {}
	UTF8String (std::string s) : str (std::move (s)) {}

	const std::string& getString () const { return str; }
	UTF8StringPtr data () const { return str.data (); }
	// The pointer stays valid only while this string lives unchanged.
	operator UTF8StringPtr () const { return str.data (); }
	size_t length () const { return str.size (); }
	bool empty () const { return str.empty (); }

	bool operator== (const UTF8String& o) const { return str == o.str; }
	bool operator!= (const UTF8String& o) const { return str != o.str; }
	bool operator== (UTF8StringPtr s) const { return str == (s ? s : ""); }
	bool operator!= (UTF8StringPtr s) const { return !(*this == s); }

private:
	std::string str;
};

} // namespace VSTGUI
