#pragma once

#include "iuidescription.h"
#include "uiattributes.h"

#include <memory>
#include <string>
#include <vector>

namespace VSTGUI {

class CView;
class IController;

/** A UI description in the "vstgui-ui-description" XML format: bitmaps, fonts, colours,
    control tags and templates of nested views. Reading never throws; a file that is missing,
    unreadable or malformed simply does not parse. */
class UIDescription : public IUIDescription
{
public:
	/** A file, looked up in the resource folder unless its name is absolute. */
	explicit UIDescription (UTF8StringPtr fileName);
	/** XML text held in memory; bitmap files are still looked up in the resource folder. */
	static std::unique_ptr<UIDescription> fromText (const std::string& xmlText);
	~UIDescription () noexcept override;

	bool parse ();
	bool isParsed () const { return parsed; }

	/** Builds a template's views. The controller (and the sub-controllers that it hands out
	    for views naming one) answers for the views; the caller owns the result. */
	CView* createView (UTF8StringPtr templateName, IController* controller) const;

	std::vector<std::string> getTemplateNames () const;

	// IUIDescription
	CBitmap* getBitmap (UTF8StringPtr name) const override;
	CFontDesc* getFont (UTF8StringPtr name) const override;
	bool getColor (UTF8StringPtr name, CColor& color) const override;
	int32_t getTagForName (UTF8StringPtr name) const override;
	const UIAttributes* getViewAttributes (UTF8StringPtr name) const override;

	/** Limits that keep a hostile file from exhausting the host. */
	static constexpr size_t kMaxFileSize = 4 * 1024 * 1024;
	static constexpr int32_t kMaxDepth = 64;
	static constexpr double kMaxViewExtent = 16384.;

	static bool parseColor (const std::string& text, CColor& color);

private:
	UIDescription ();
	struct Impl;
	std::unique_ptr<Impl> impl;
	bool parsed {false};
};

} // namespace VSTGUI
