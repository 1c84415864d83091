#include "platformfactory.h"

namespace VSTGUI {

namespace {
std::string& resourceFolder ()
{
	static std::string folder;
	return folder;
}

bool isAbsolute (const std::string& path)
{
#if defined(_WIN32)
	// A drive ("C:..."), a share ("\\\\server\\...") or the current drive's root ("\\dir", "/dir").
	return (path.size () > 1 && path[1] == ':') || path[0] == '\\' || path[0] == '/';
#else
	return !path.empty () && path[0] == '/';
#endif
}
} // namespace

void setResourceFolder (const std::string& folder)
{
	std::string f = folder;
	if (!f.empty () && f.back () != '/' && f.back () != '\\')
		f += '/';
	resourceFolder () = f;
}

const std::string& getResourceFolder () { return resourceFolder (); }

std::string resolveResourcePath (const std::string& name)
{
	if (name.empty ())
		return {};
	if (isAbsolute (name))
		return name;
	// Without a resource folder nothing relative can be found: never the working directory.
	if (resourceFolder ().empty ())
		return {};
	return resourceFolder () + name;
}

} // namespace VSTGUI
