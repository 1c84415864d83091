/*
 * Loads a UI description from a file or from memory, parses its XML into a node tree and indexes
 * that tree once into tables of bitmaps, fonts, colours, control tags and templates. parse must
 * succeed first: until then the tables are empty and createView returns null. createView hands a
 * template's node to Impl::build, which creates each view through the controller or UIViewFactory
 * and then recurses into the child "view" elements. Bitmap files are read only on the first
 * getBitmap for their name.
 */
#include "uidescription.h"

#include "icontroller.h"
#include "uiviewfactory.h"
#include "xmlreader.h"
#include "../lib/cbitmap.h"
#include "../lib/cfont.h"
#include "../lib/cviewcontainer.h"
#include "../lib/platform/platformfactory.h"

#include <filesystem>
#include <fstream>
#include <map>

namespace VSTGUI {

namespace {

constexpr const char* kRootElement = "vstgui-ui-description";

using Xml::Node;

// Fails for a missing file, an empty one, one larger than kMaxFileSize, or a short read; on
// success text holds the raw bytes.
bool readFile (const std::string& path, std::string& text)
{
#if defined(_WIN32)
	// The path is UTF-8; a narrow name would go through the ANSI code page.
	std::ifstream in (std::filesystem::u8path (path), std::ios::binary);
#else
	std::ifstream in (path, std::ios::binary);
#endif
	if (!in)
		return false;
	in.seekg (0, std::ios::end);
	const auto size = static_cast<std::streamoff> (in.tellg ());
	if (size <= 0 || static_cast<uint64_t> (size) > UIDescription::kMaxFileSize)
		return false;
	in.seekg (0, std::ios::beg);
	text.resize (static_cast<size_t> (size));
	in.read (text.data (), size);
	return static_cast<bool> (in);
}

int hexDigit (char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

// One named bitmap with one file per resolution; bitmap and loaded are mutable so that the const
// getBitmap can fill them on first use.
struct BitmapEntry
{
	struct Source
	{
		std::string path;
		double scale;
	};
	std::vector<Source> sources;
	mutable SharedPointer<CBitmap> bitmap;
	mutable bool loaded {false};
};

} // namespace

//------------------------------------------------------------------------
struct UIDescription::Impl
{
	std::string fileName;
	std::string text;
	bool fromMemory {false};

	std::unique_ptr<Node> root;
	std::map<std::string, BitmapEntry> bitmaps;
	std::map<std::string, SharedPointer<CFontDesc>> fonts;
	std::map<std::string, CColor> colors;
	std::map<std::string, int32_t> tags;
	std::map<std::string, const Node*> templates;

	void collect ();
	CView* build (const UIDescription& owner, const UIAttributes& a,
	              const std::vector<std::unique_ptr<Node>>& children, IController* controller,
	              int32_t depth) const;
};

// Only entries with a non-empty name are filed, by section and element name. A font, colour or tag
// given twice keeps the later value, a bitmap given twice gains another source, and a template
// given twice keeps the first, because emplace does not overwrite.
void UIDescription::Impl::collect ()
{
	for (auto& section : root->children)
	{
		for (auto& entry : section->children)
		{
			const auto& a = entry->attributes;
			const auto* name = a.getAttributeValue ("name");
			if (!name || name->empty ())
				continue;
			if (section->name == "bitmaps" && entry->name == "bitmap")
			{
				const auto* path = a.getAttributeValue ("path");
				if (!path || path->empty ())
					continue;
				// "knob#2x" is the double-resolution picture of "knob".
				std::string base = *name;
				double scale = 1.;
				const auto hash = base.rfind ('#');
				// Example: "knob#2x" has its '#' at 4 and length 7, so "2" is parsed, scale
				// becomes 2 and the base name "knob"; a suffix that is not a number in 1..8 leaves
				// the whole name as a 1x picture.
				if (hash != std::string::npos && base.size () > hash + 2 && base.back () == 'x')
				{
					if (auto s = UIAttributes::parseDouble (base.substr (hash + 1, base.size () - hash - 2));
					    s && *s >= 1. && *s <= 8.)
					{
						scale = *s;
						base.resize (hash);
					}
				}
				bitmaps[base].sources.push_back ({*path, scale});
			}
			else if (section->name == "fonts" && entry->name == "font")
			{
				const auto* family = a.getAttributeValue ("font-name");
				// A missing or unparsable size gives 12, and any size is held within 1..500.
				const double size = std::clamp (a.getDoubleAttribute ("size").value_or (12.), 1., 500.);
				int32_t style = kNormalFace;
				if (a.getBooleanAttribute ("bold").value_or (false))
					style |= kBoldFace;
				if (a.getBooleanAttribute ("italic").value_or (false))
					style |= kItalicFace;
				fonts[*name] = makeOwned<CFontDesc> (family ? family->data () : "", size, style);
			}
			else if (section->name == "colors" && entry->name == "color")
			{
				// rgba wins over rgb, and only what parseColor accepts is stored, so a malformed
				// value leaves the name undefined.
				const auto* value = a.getAttributeValue ("rgba");
				if (!value)
					value = a.getAttributeValue ("rgb");
				CColor c;
				if (value && parseColor (*value, c))
					colors[*name] = c;
			}
			else if (section->name == "control-tags" && entry->name == "control-tag")
			{
				if (auto tag = a.getIntegerAttribute ("tag"))
					tags[*name] = *tag;
			}
		}
		if (section->name == "template")
		{
			if (auto* name = section->attributes.getAttributeValue ("name"); name && !name->empty ())
				templates.emplace (*name, section.get ());
		}
	}
}

CView* UIDescription::Impl::build (const UIDescription& owner, const UIAttributes& a,
                                   const std::vector<std::unique_ptr<Node>>& children,
                                   IController* controller, int32_t depth) const
{
	if (depth > kMaxDepth)
		return nullptr;

	// A view that names a sub-controller puts itself and everything inside under it.
	IController* subController = nullptr;
	if (auto* name = a.getAttributeValue ("sub-controller"); name && controller)
		subController = controller->getSubController (name->data (), &owner);
	IController* scope = subController ? subController : controller;

	// A view naming a custom view is offered to the controller first, and the factory's attributes
	// are applied to what it returns; the factory creates the view when there is no controller or
	// the controller returns null.
	CView* view = nullptr;
	if (a.hasAttribute ("custom-view-name") && scope)
	{
		view = scope->createView (a, &owner);
		if (view)
			UIViewFactory::applyAttributes (view, a, &owner, scope);
	}
	if (!view)
		view = UIViewFactory::createView (a, &owner, scope);
	if (!view)
	{
		delete subController;
		return nullptr;
	}
	if (auto* container = view->asViewContainer ())
	{
		for (auto& child : children)
		{
			if (child->name != "view")
				continue;
			// Children are built under the same scope one level deeper; a child that the container
			// refuses is released rather than leaked.
			if (auto* childView = build (owner, child->attributes, child->children, scope, depth + 1))
			{
				if (!container->addView (childView))
					childView->forget ();
			}
		}
	}
	if (scope)
	{
		// Children are in place before verifyView, so it sees the whole subtree. When it returns
		// another view, the original is released and the returned one, possibly null, goes to the
		// caller.
		CView* verified = scope->verifyView (view, a, &owner);
		if (verified != view)
		{
			view->forget ();
			view = verified;
		}
	}
	// The sub-controller then lives as long as the final view; with no view it is deleted.
	if (subController)
	{
		if (view)
			view->setOwnedController (subController);
		else
			delete subController;
	}
	return view;
}

//------------------------------------------------------------------------
UIDescription::UIDescription () : impl (std::make_unique<Impl> ()) {}

UIDescription::UIDescription (UTF8StringPtr fileName) : UIDescription ()
{
	impl->fileName = fileName ? fileName : "";
}

std::unique_ptr<UIDescription> UIDescription::fromText (const std::string& xmlText)
{
	std::unique_ptr<UIDescription> d (new UIDescription ());
	d->impl->text = xmlText;
	d->impl->fromMemory = true;
	return d;
}

UIDescription::~UIDescription () noexcept = default;

bool UIDescription::parse ()
{
	// After one success, later calls return true without rereading; a failure leaves the object
	// unparsed, so parse can be tried again. A root element not named kRootElement is refused.
	if (parsed)
		return true;
	std::string text;
	if (impl->fromMemory)
		text = impl->text;
	else if (impl->fileName.empty () || !readFile (resolveResourcePath (impl->fileName), text))
		return false;

	auto root = Xml::read (text);
	if (!root || root->name != kRootElement)
		return false;
	impl->root = std::move (root);
	impl->collect ();
	parsed = true;
	return true;
}

CView* UIDescription::createView (UTF8StringPtr templateName, IController* controller) const
{
	if (!parsed || !templateName)
		return nullptr;
	auto it = impl->templates.find (templateName);
	if (it == impl->templates.end ())
		return nullptr;
	// A template is a view: its attributes say what it is, its children are inside it.
	UIAttributes attributes = it->second->attributes;
	// The template's attributes were copied, so this default class never reaches the stored ones
	// that getViewAttributes returns.
	if (!attributes.hasAttribute ("class"))
		attributes.setAttribute ("class", "CViewContainer");
	return impl->build (*this, attributes, it->second->children, controller, 0);
}

std::vector<std::string> UIDescription::getTemplateNames () const
{
	std::vector<std::string> names;
	for (auto& t : impl->templates)
		names.push_back (t.first);
	return names;
}

CBitmap* UIDescription::getBitmap (UTF8StringPtr name) const
{
	if (!name)
		return nullptr;
	auto it = impl->bitmaps.find (name);
	if (it == impl->bitmaps.end ())
		return nullptr;
	const auto& entry = it->second;
	if (!entry.loaded)
	{
		// Set before the files are tried, so a name whose files fail is not retried and keeps
		// returning null.
		entry.loaded = true;
		auto bitmap = makeOwned<CBitmap> ();
		// The 1x picture first: it sets the size that the others must match.
		auto sources = entry.sources;
		std::stable_sort (sources.begin (), sources.end (),
		                  [] (auto& l, auto& r) { return l.scale < r.scale; });
		for (auto& s : sources)
			bitmap->addBitmap (getPlatformFactory ().createBitmapFromFile (
			    resolveResourcePath (s.path), s.scale));
		if (bitmap->isLoaded ())
			entry.bitmap = bitmap;
	}
	return entry.bitmap;
}

CFontDesc* UIDescription::getFont (UTF8StringPtr name) const
{
	if (!name)
		return nullptr;
	const std::string n (name);
	// These two names are answered before the table, so a font declared under either one is never
	// returned.
	if (n == "~ NormalFont")
		return getNormalFont ();
	if (n == "~ SystemFont")
		return getSystemFont ();
	auto it = impl->fonts.find (n);
	return it == impl->fonts.end () ? nullptr : it->second.get ();
}

// Accepts "#rrggbb" or "#rrggbbaa" with hex digits of either case; alpha defaults to 255. Each
// pass reads the two characters after i into parts[i / 2]. Example: "#ff8000" runs i = 0, 2, 4 and
// gives 255, 128, 0, 255.
bool UIDescription::parseColor (const std::string& text, CColor& color)
{
	if (text.size () != 7 && text.size () != 9)
		return false;
	if (text[0] != '#')
		return false;
	uint8_t parts[4] {0, 0, 0, 255};
	for (size_t i = 0; i + 1 < text.size (); i += 2)
	{
		const int hi = hexDigit (text[i + 1]);
		const int lo = hexDigit (text[i + 2]);
		if (hi < 0 || lo < 0)
			return false;
		parts[i / 2] = static_cast<uint8_t> (hi * 16 + lo);
	}
	color = CColor (parts[0], parts[1], parts[2], parts[3]);
	return true;
}

bool UIDescription::getColor (UTF8StringPtr name, CColor& color) const
{
	if (!name)
		return false;
	auto it = impl->colors.find (name);
	if (it != impl->colors.end ())
	{
		color = it->second;
		return true;
	}
	// A name that is missing from the table may itself be a literal colour.
	return parseColor (name, color);
}

int32_t UIDescription::getTagForName (UTF8StringPtr name) const
{
	if (!name)
		return -1;
	auto it = impl->tags.find (name);
	return it == impl->tags.end () ? -1 : it->second;
}

const UIAttributes* UIDescription::getViewAttributes (UTF8StringPtr name) const
{
	if (!name)
		return nullptr;
	auto it = impl->templates.find (name);
	return it == impl->templates.end () ? nullptr : &it->second->attributes;
}

} // namespace VSTGUI
