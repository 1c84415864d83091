// The XML reader on expat.
#include "xmlreader.h"

#include "uidescription.h"

#include <expat.h>

namespace VSTGUI {
namespace Xml {

namespace {

// Builds the Node tree from expat's callbacks: root owns every node, and stack holds raw pointers
// to the elements still open so that onStart can attach each new element to its parent.
class NodeReader
{
public:
	std::unique_ptr<Node> read (const std::string& text)
	{
		if (text.empty () || text.size () > UIDescription::kMaxFileSize)
			return nullptr;
		XML_Parser parser = XML_ParserCreate ("UTF-8");
		if (!parser)
			return nullptr;
		XML_SetUserData (parser, this);
		XML_SetElementHandler (parser, &NodeReader::onStart, &NodeReader::onEnd);
		const bool ok = XML_Parse (parser, text.data (), static_cast<int> (text.size ()), 1) ==
		                XML_STATUS_OK;
		XML_ParserFree (parser);
		// A callback that set failed, a missing root or an element left open makes the whole
		// result null rather than a partial tree.
		if (!ok || failed || !root || !stack.empty ())
			return nullptr;
		return std::move (root);
	}

private:
	static void XMLCALL onStart (void* userData, const XML_Char* name, const XML_Char** atts)
	{
		auto* self = static_cast<NodeReader*> (userData);
		if (self->failed)
			return;
		// stack.size() is the new element's nesting minus one, so at most kMaxDepth levels are
		// accepted; a second top-level element also fails.
		if (static_cast<int32_t> (self->stack.size ()) >= UIDescription::kMaxDepth ||
		    (self->stack.empty () && self->root))
		{
			self->failed = true;
			return;
		}
		auto node = std::make_unique<Node> ();
		node->name = name;
		// atts alternates names and values and ends with null.
		for (auto a = atts; a && a[0] && a[1]; a += 2)
			node->attributes.setAttribute (a[0], a[1]);
		Node* raw = node.get ();
		if (self->stack.empty ())
			self->root = std::move (node);
		else
			self->stack.back ()->children.push_back (std::move (node));
		self->stack.push_back (raw);
	}

	static void XMLCALL onEnd (void* userData, const XML_Char*)
	{
		auto* self = static_cast<NodeReader*> (userData);
		if (!self->failed && !self->stack.empty ())
			self->stack.pop_back ();
	}

	std::unique_ptr<Node> root;
	std::vector<Node*> stack;
	bool failed {false};
};

} // namespace

std::unique_ptr<Node> read (const std::string& text) { return NodeReader ().read (text); }

} // namespace Xml
} // namespace VSTGUI
