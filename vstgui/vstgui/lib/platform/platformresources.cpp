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

std::string resourceFolderForModule (const std::string& modulePath)
{
#if defined(_WIN32)
	const char* separators = "\\/";
#else
	const char* separators = "/";
#endif
	// Off go the file name, then the platform folder.
	std::string path = modulePath;
	char separator = '/';
	for (int i = 0; i < 2; ++i)
	{
		const auto slash = path.find_last_of (separators);
		if (slash == std::string::npos || slash == 0)
			return {};
		separator = path[slash];
		path.resize (slash);
	}
	return path + separator + "Resources" + separator;
}

} // namespace VSTGUI
