// A small strict JSON reader for checking the renderer's --json output: it
// refuses anything that is not valid JSON and gives access to the values.
#pragma once

#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace minijson {

// A tagged value: only the field that matches kind is meaningful.
struct Value
{
	enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind {kNull};
	bool boolean {false};
	double number {0.0};
	std::string text;
	std::vector<Value> items;
	std::map<std::string, Value> members;

	// It throws rather than inserting, so a missing key in a test fails with the key's name in the
	// message.
	const Value& operator[] (const std::string& key) const
	{
		if (kind != kObject)
			throw std::runtime_error ("not an object when looking up '" + key + "'");
		auto it = members.find (key);
		if (it == members.end ())
			throw std::runtime_error ("no member '" + key + "'");
		return it->second;
	}
	// A check that never throws, for optional members.
	bool has (const std::string& key) const { return kind == kObject && members.count (key) > 0; }
	double num () const
	{
		if (kind != kNumber)
			throw std::runtime_error ("not a number");
		return number;
	}
	bool flag () const
	{
		if (kind != kBool)
			throw std::runtime_error ("not a boolean");
		return boolean;
	}
	const std::string& str () const
	{
		if (kind != kString)
			throw std::runtime_error ("not a string");
		return text;
	}
};

// Recursive descent over a borrowed string: s is a reference, so the text must outlive the parser.
class Parser
{
public:
	explicit Parser (const std::string& text) : s (text) {}

	// Only whitespace may follow the one top-level value, so "1 2" fails with "text after the
	// value".
	Value parse ()
	{
		Value v = value ();
		space ();
		if (pos != s.size ())
			fail ("text after the value");
		return v;
	}

private:
	[[noreturn]] void fail (const std::string& what)
	{
		throw std::runtime_error ("invalid JSON at " + std::to_string (pos) + ": " + what);
	}
	void space ()
	{
		// Only the four whitespace characters that JSON allows are skipped.
		while (pos < s.size () && (s[pos] == ' ' || s[pos] == '\n' || s[pos] == '\t' || s[pos] == '\r'))
			++pos;
	}
	bool literal (const char* word)
	{
		const std::string w (word);
		// This is a prefix match, so "trueX" passes here and fails later, either at the top level
		// or at the container's separator check.
		if (s.compare (pos, w.size (), w) == 0)
		{
			pos += w.size ();
			return true;
		}
		return false;
	}
	Value value ()
	{
		space ();
		if (pos >= s.size ())
			fail ("unexpected end");
		Value v;
		const char c = s[pos];
		if (c == '{')
		{
			v.kind = Value::kObject;
			++pos;
			space ();
			if (pos < s.size () && s[pos] == '}')
			{
				++pos;
				return v;
			}
			for (;;)
			{
				space ();
				if (pos >= s.size () || s[pos] != '"')
					fail ("expected a key");
				std::string key = string ();
				space ();
				if (pos >= s.size () || s[pos] != ':')
					fail ("expected ':'");
				++pos;
				// Keys are checked before their value is parsed, so {"a":1,"a":2} fails at the
				// second key.
				if (v.members.count (key))
					fail ("duplicate key '" + key + "'");
				v.members[key] = value ();
				space ();
				if (pos < s.size () && s[pos] == ',')
				{
					++pos;
					continue;
				}
				if (pos < s.size () && s[pos] == '}')
				{
					++pos;
					return v;
				}
				// After a comma the loop demands a key, so a trailing comma such as {"a":1,} fails
				// with "expected a key".
				fail ("expected ',' or '}'");
			}
		}
		if (c == '[')
		{
			v.kind = Value::kArray;
			++pos;
			space ();
			if (pos < s.size () && s[pos] == ']')
			{
				++pos;
				return v;
			}
			for (;;)
			{
				// A trailing comma in an array, as in [1,], reaches value () at ']', which falls
				// through to number () and fails with "expected a value".
				v.items.push_back (value ());
				space ();
				if (pos < s.size () && s[pos] == ',')
				{
					++pos;
					continue;
				}
				if (pos < s.size () && s[pos] == ']')
				{
					++pos;
					return v;
				}
				fail ("expected ',' or ']'");
			}
		}
		if (c == '"')
		{
			v.kind = Value::kString;
			v.text = string ();
			return v;
		}
		if (literal ("true"))
		{
			v.kind = Value::kBool;
			v.boolean = true;
			return v;
		}
		if (literal ("false"))
		{
			v.kind = Value::kBool;
			return v;
		}
		if (literal ("null"))
			return v;
		// Anything that is not a container, a string or a literal goes here, and number () reports
		// a bad first character.
		return number ();
	}
	std::string string ()
	{
		++pos; // opening quote
		std::string out;
		while (pos < s.size () && s[pos] != '"')
		{
			const auto c = static_cast<unsigned char> (s[pos]);
			// JSON forbids raw control characters inside strings, including a raw newline.
			if (c < 0x20)
				fail ("control character in a string");
			if (c == '\\')
			{
				if (++pos >= s.size ())
					fail ("unfinished escape");
				const char e = s[pos];
				switch (e)
				{
					case '"': out += '"'; break;
					case '\\': out += '\\'; break;
					case '/': out += '/'; break;
					case 'b': out += '\b'; break;
					case 'f': out += '\f'; break;
					case 'n': out += '\n'; break;
					case 'r': out += '\r'; break;
					case 't': out += '\t'; break;
					case 'u':
						// The check keeps pos+1 to pos+4 in range for the four hex digits and
						// leaves at least one character after them.
						if (pos + 4 >= s.size ())
							fail ("short \\u escape");
						for (int i = 1; i <= 4; ++i)
							if (!std::isxdigit (static_cast<unsigned char> (s[pos + i])))
								fail ("bad \\u escape");
						out += '?';
						// This lands on the last hex digit, and the ++pos below steps past it.
						pos += 4;
						break;
					default: fail ("bad escape");
				}
				++pos;
				continue;
			}
			out += static_cast<char> (c);
			++pos;
		}
		if (pos >= s.size ())
			fail ("unfinished string");
		++pos;
		return out;
	}
	Value number ()
	{
		const size_t start = pos;
		if (s[pos] == '-')
			++pos;
		if (pos >= s.size () || !std::isdigit (static_cast<unsigned char> (s[pos])))
			fail ("expected a value");
		// A leading 0 takes no further digits, so "01" reads 0 and then fails on the trailing 1.
		if (s[pos] == '0')
			++pos;
		else
			while (pos < s.size () && std::isdigit (static_cast<unsigned char> (s[pos])))
				++pos;
		if (pos < s.size () && s[pos] == '.')
		{
			++pos;
			if (pos >= s.size () || !std::isdigit (static_cast<unsigned char> (s[pos])))
				fail ("digits expected after '.'");
			while (pos < s.size () && std::isdigit (static_cast<unsigned char> (s[pos])))
				++pos;
		}
		if (pos < s.size () && (s[pos] == 'e' || s[pos] == 'E'))
		{
			++pos;
			if (pos < s.size () && (s[pos] == '+' || s[pos] == '-'))
				++pos;
			if (pos >= s.size () || !std::isdigit (static_cast<unsigned char> (s[pos])))
				fail ("digits expected in the exponent");
			while (pos < s.size () && std::isdigit (static_cast<unsigned char> (s[pos])))
				++pos;
		}
		Value v;
		v.kind = Value::kNumber;
		// strtod reads only the slice that the grammar checks above have already accepted.
		v.number = std::strtod (s.substr (start, pos - start).c_str (), nullptr);
		return v;
	}

	const std::string& s;
	size_t pos {0};
};

inline Value parse (const std::string& text) { return Parser (text).parse (); }

} // namespace minijson
