// Files that the build writes: a file is written only when its bytes differ from what it
// holds, so that one written again unchanged keeps its date and what depends on it is not
// made again.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace kvbuild {

inline bool writeIfChanged (const std::string& path, const void* data, size_t size)
{
	if (std::FILE* f = std::fopen (path.c_str (), "rb"))
	{
		std::vector<char> old (size + 1);
		const size_t got = std::fread (old.data (), 1, old.size (), f);
		std::fclose (f);
		if (got == size && (size == 0 || std::memcmp (old.data (), data, size) == 0))
			return true;
	}
	std::FILE* f = std::fopen (path.c_str (), "wb");
	if (!f)
		return false;
	const bool written = size == 0 || std::fwrite (data, 1, size, f) == size;
	return std::fclose (f) == 0 && written;
}

} // namespace kvbuild
