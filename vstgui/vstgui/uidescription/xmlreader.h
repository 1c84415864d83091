// The UI description's XML as a tree of elements. Each platform reads it with the parser it
// has (expat, or XmlLite on Windows); both give the same tree and refuse the same files.
#pragma once

#include "uiattributes.h"

#include <memory>
#include <string>
#include <vector>

namespace VSTGUI {
namespace Xml {

struct Node
{
	std::string name;
	UIAttributes attributes;
	std::vector<std::unique_ptr<Node>> children;
};

/** The single root element of the UTF-8 text, or none when the text is empty, larger than
    UIDescription::kMaxFileSize, malformed, or nested deeper than UIDescription::kMaxDepth. */
std::unique_ptr<Node> read (const std::string& text);

} // namespace Xml
} // namespace VSTGUI
