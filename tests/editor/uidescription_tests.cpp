// The UI description reader and the views it builds, without a window.
#include "headless.h"

#include "vstgui/lib/cbitmap.h"
#include "vstgui/lib/controls/cbuttons.h"
#include "vstgui/lib/controls/cknob.h"
#include "vstgui/lib/controls/ctextlabel.h"
#include "vstgui/lib/controls/cvumeter.h"
#include "vstgui/lib/cviewcontainer.h"
#include "vstgui/lib/iviewlistener.h"
#include "vstgui/lib/platform/platformfactory.h"
#include "vstgui/uidescription/uidescription.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include "win32support.h"
#include <process.h>
// The Windows runtime names it _getpid; the temporary bitmap folder below uses it to keep
// concurrent runs apart.
#define getpid _getpid
#else
#include <cairo.h>
#include <unistd.h>
#endif

#include <cmath>
#include <filesystem>
#include <memory>

using namespace VSTGUI;
using KVTest::HeadlessFrame;
using KVTest::RecordingController;

namespace {

// Puts a body inside the XML declaration and the document element that the reader expects.
std::string wrap (const std::string& body)
{
	return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vstgui-ui-description version=\"1\">" +
	       body + "</vstgui-ui-description>";
}

// One description with every kind of resource and a nested container, shared by several tests.
// Template 'view' holds three views and a container 'inner' with three more. 'Gain' is tag 2, and
// 'other' has no class.
const std::string kComplete = wrap (R"(
	<bitmaps><bitmap name="knob" path="knob.png"/></bitmaps>
	<fonts><font name="big" font-name="DejaVu Sans" size="18" bold="true"/></fonts>
	<colors><color name="accent" rgba="#35c2d6ff"/><color name="half" rgb="#102030"/></colors>
	<control-tags><control-tag name="Gain" tag="2"/><control-tag name="Meter" tag="5"/></control-tags>
	<template name="view" class="CViewContainer" origin="0, 0" size="300, 200" background-color="accent">
		<view id="label" class="CTextLabel" origin="10, 10" size="100, 20" title="Hello" font="big" font-color="#ff0000"/>
		<view id="knob" class="CKnob" origin="10, 40" size="60, 60" control-tag="Gain" corona-color="accent" angle-start="135" angle-range="270"/>
		<view id="inner" class="CViewContainer" origin="100, 40" size="150, 100">
			<view id="meter" class="CVuMeter" origin="5, 5" size="10, 90" num-led="20" control-tag="Meter"/>
			<view id="lamp" class="CLamp" origin="20, 5" size="10, 10"/>
			<view id="button" class="COnOffButton" origin="40, 5" size="30, 20" value="1"/>
		</view>
	</template>
	<template name="other" size="10, 10"/>
)");

// A failed parse is recorded as a non-fatal failure and the description is still returned, so each
// test's own checks show what is missing.
std::unique_ptr<UIDescription> parsed (const std::string& text)
{
	auto d = UIDescription::fromText (text);
	EXPECT_TRUE (d->parse ());
	return d;
}

/** The view verified under this id; views and ids are in the same (verification) order. */
template <class T>
T* findById (const std::vector<std::string>& ids, const std::string& id, const std::vector<CView*>& views)
{
	// Works only because the controller verifies each view exactly once, in the order that collect
	// walks. The first matching id wins, and a view of another type gives null.
	for (size_t i = 0; i < ids.size (); ++i)
		if (ids[i] == id)
			return dynamic_cast<T*> (views[i]);
	return nullptr;
}

/** All views of a tree in verification order (children before their container). */
void collect (CView* view, std::vector<CView*>& out)
{
	// Children come first, then the view itself, which matches the builder's verification order so
	// that the indexes line up with the controller's list.
	if (auto* c = view->asViewContainer ())
		c->forEachChild ([&] (CView* child) { collect (child, out); });
	out.push_back (view);
}

} // namespace

TEST (UIDescription, ReadsResourcesByName)
{
	auto d = parsed (kComplete);
	CColor c;
	ASSERT_TRUE (d->getColor ("accent", c));
	EXPECT_EQ (c, CColor (0x35, 0xc2, 0xd6, 0xff));
	ASSERT_TRUE (d->getColor ("half", c));
	// A colour given as rgb, without alpha, comes back fully opaque.
	EXPECT_EQ (c, CColor (0x10, 0x20, 0x30, 0xff));
	ASSERT_TRUE (d->getColor ("#01020304", c)) << "a literal colour needs no name";
	EXPECT_EQ (c, CColor (1, 2, 3, 4));
	EXPECT_FALSE (d->getColor ("nosuchcolor", c));

	auto* font = d->getFont ("big");
	ASSERT_NE (font, nullptr);
	EXPECT_EQ (font->getName (), "DejaVu Sans");
	EXPECT_EQ (font->getSize (), 18.);
	EXPECT_EQ (font->getStyle (), kBoldFace);
	// A name starting with '~' is found even though the description declares no such font.
	EXPECT_NE (d->getFont ("~ NormalFont"), nullptr);
	EXPECT_EQ (d->getFont ("missing"), nullptr);

	EXPECT_EQ (d->getTagForName ("Gain"), 2);
	// Tag names are case-sensitive, and an unknown name gives -1.
	EXPECT_EQ (d->getTagForName ("gain"), -1);
	auto* attributes = d->getViewAttributes ("view");
	ASSERT_NE (attributes, nullptr);
	EXPECT_EQ (attributes->getPointAttribute ("size")->x, 300.);
	// Names come back sorted rather than in file order, where 'view' comes first.
	EXPECT_EQ (d->getTemplateNames (), (std::vector<std::string> {"other", "view"}));
	EXPECT_EQ (d->getBitmap ("knob"), nullptr) << "the file is not there: no bitmap, no failure";
}

TEST (UIDescription, BuildsTheTemplateWithItsClassesAndPlaces)
{
	auto d = parsed (kComplete);
	RecordingController controller;
	CView* root = d->createView ("view", &controller);
	ASSERT_NE (root, nullptr);
	std::vector<CView*> views;
	collect (root, views);
	// Every view built is verified once, the root included, so the two lists are the same length
	// and correspond index by index.
	ASSERT_EQ (views.size (), controller.verified.size ());
	auto* c = root->asViewContainer ();
	ASSERT_NE (c, nullptr);
	EXPECT_EQ (root->getViewSize (), CRect (0, 0, 300, 200));
	// The background was given by the name 'accent' and resolves to that colour's value.
	EXPECT_EQ (c->getBackgroundColor (), CColor (0x35, 0xc2, 0xd6, 0xff));

	auto* label = findById<CTextLabel> (controller.verified, "label", views);
	ASSERT_NE (label, nullptr);
	EXPECT_EQ (label->getText (), "Hello");
	EXPECT_EQ (label->getFontColor (), CColor (255, 0, 0, 255));
	// The size comes from the description's 'big' font entry.
	EXPECT_EQ (label->getFont ()->getSize (), 18.);

	auto* knob = findById<CKnob> (controller.verified, "knob", views);
	ASSERT_NE (knob, nullptr);
	EXPECT_EQ (knob->getViewSize (), CRect (10, 40, 70, 100));
	EXPECT_EQ (knob->getTag (), 2);
	EXPECT_EQ (knob->getListener (), &controller) << "a control that names a tag reports to its controller";

	auto* meter = findById<CVuMeter> (controller.verified, "meter", views);
	ASSERT_NE (meter, nullptr);
	EXPECT_EQ (meter->getViewSize (), CRect (5, 5, 15, 95)) << "sizes are relative to the container";
	EXPECT_EQ (meter->getNbLed (), 20);
	auto* lamp = findById<CLamp> (controller.verified, "lamp", views);
	ASSERT_NE (lamp, nullptr);
	EXPECT_EQ (lamp->getListener (), nullptr) << "no control-tag, no listener";
	EXPECT_EQ (lamp->getTag (), -1);
	auto* button = findById<COnOffButton> (controller.verified, "button", views);
	ASSERT_NE (button, nullptr);
	EXPECT_TRUE (button->isOn ()) << "the description can give a control its first value";

	// The frame position adds up the container offsets: inner at 100, 40 plus the button at 40, 5
	// gives 140, 45, because the root sits at 0, 0.
	CPoint p (button->getViewSize ().getTopLeft ());
	button->localToFrame (p);
	EXPECT_EQ (p, CPoint (140, 45));
	// The test holds the returned tree and releases it here.
	root->forget ();
}

TEST (UIDescription, VerifiesChildrenBeforeTheirContainerInFileOrder)
{
	auto d = parsed (kComplete);
	RecordingController controller;
	CView* root = d->createView ("view", &controller);
	ASSERT_NE (root, nullptr);
	// The root has no id and is listed as '?'. Each container follows its children, in file order.
	EXPECT_EQ (controller.verified,
	           (std::vector<std::string> {"label", "knob", "meter", "lamp", "button", "inner", "?"}));
	root->forget ();
}

TEST (UIDescription, SubControllerAnswersForItsScopeAndGoesWithItsContainer)
{
	auto d = parsed (wrap (R"(
		<control-tags><control-tag name="T" tag="7"/></control-tags>
		<template name="view" size="200, 100">
			<view id="outside" class="COnOffButton" origin="0, 0" size="10, 10" control-tag="T"/>
			<view id="box" class="CViewContainer" origin="20, 0" size="100, 50" sub-controller="Sub">
				<view id="inside" class="COnOffButton" origin="0, 0" size="10, 10" control-tag="T"/>
				<view id="label" class="CTextLabel" origin="20, 0" size="50, 10"/>
			</view>
		</template>)"));
	RecordingController root;
	std::vector<std::string> log;
	RecordingController* sub = nullptr;
	// Called for a container that names a sub-controller. The name from the file is logged, so the
	// final order check also shows when the sub-controller was made.
	root.makeSubController = [&] (const char* name) -> IController* {
		log.push_back (std::string ("create ") + name);
		sub = new RecordingController ("sub");
		sub->onDestroy = [&] (RecordingController&) { log.push_back ("sub destroyed"); };
		return sub;
	};

	CView* view = d->createView ("view", &root);
	ASSERT_NE (view, nullptr);
	ASSERT_NE (sub, nullptr);
	// The root controller sees only the view outside the box and the root itself; the box and
	// everything in it go to the sub-controller.
	EXPECT_EQ (root.verified, (std::vector<std::string> {"outside", "?"}));
	EXPECT_EQ (sub->verified, (std::vector<std::string> {"inside", "label", "box"}))
	    << "the container itself is verified by its own sub-controller";

	// The box is the root's second child in file order, and 'inside' and 'label' are its two
	// children.
	auto* box = view->asViewContainer ()->getView (1)->asViewContainer ();
	auto* inside = dynamic_cast<COnOffButton*> (box->getView (0));
	auto* label = box->getView (1);
	auto* outside = dynamic_cast<COnOffButton*> (view->asViewContainer ()->getView (0));
	EXPECT_EQ (inside->getListener (), sub) << "inside the scope, tagged controls report to the sub-controller";
	EXPECT_EQ (outside->getListener (), &root);
	// The container holds the sub-controller, which is why the log below shows it destroyed along
	// with the container.
	EXPECT_EQ (box->getOwnedController (), sub);

	struct RemovalLog : ViewListenerAdapter
	{
		std::vector<std::string>* log;
		std::string name;
		void viewRemoved (CView*) override { log->push_back (name + " removed"); }
		void viewWillDelete (CView*) override { log->push_back (name + " deleted"); }
	};
	// The listeners log removal from the window and deletion separately, so the sub-controller's
	// destruction can be placed between them.
	RemovalLog labelLog, boxLog;
	labelLog.log = boxLog.log = &log;
	labelLog.name = "label";
	boxLog.name = "box";
	label->registerViewListener (&labelLog);
	box->registerViewListener (&boxLog);

	HeadlessFrame frame;
	frame->addView (view);
	// Point 25, 5 lies inside the box (origin 20, 0) at 5, 5 within it, which is on the inside
	// button spanning 0 to 10. So only the sub-controller gets the edit.
	CPoint where (25., 5.);
	frame->platformOnMouseDown (where, kLButton);
	EXPECT_EQ (sub->events, (std::vector<std::string> {"sub:begin", "sub:changed", "sub:end"}));
	// A click inside the sub-controller's scope must reach nothing of the root controller.
	EXPECT_TRUE (root.events.empty ());

	// Closing removes the views from the window and then releases them, which gives the logged
	// order checked below.
	frame.close ();
	EXPECT_EQ (log, (std::vector<std::string> {"create Sub", "label removed", "box removed",
	                                           "sub destroyed", "label deleted", "box deleted"}))
	    << "views leave the window inside out; the sub-controller goes with its container, "
	       "before any view is deleted";
}

TEST (UIDescription, SubControllerOfAViewThatNeverOpenedGoesBeforeItsViews)
{
	auto d = parsed (wrap (R"(<template name="view" size="20, 20">
		<view id="box" class="CViewContainer" size="20, 20" sub-controller="Sub">
			<view id="label" class="CTextLabel" size="10, 10"/>
		</view></template>)"));
	RecordingController root;
	std::vector<std::string> log;
	root.makeSubController = [&] (const char*) -> IController* {
		auto* sub = new RecordingController ("sub");
		sub->onDestroy = [&] (RecordingController&) { log.push_back ("sub destroyed"); };
		return sub;
	};
	CView* view = d->createView ("view", &root);
	struct DeleteLog : ViewListenerAdapter
	{
		std::vector<std::string>* log;
		void viewWillDelete (CView*) override { log->push_back ("label deleted"); }
	} labelLog;
	labelLog.log = &log;
	// This is root, then box, then label, the box's only child.
	view->asViewContainer ()->getView (0)->asViewContainer ()->getView (0)->registerViewListener (&labelLog);
	// The tree was never in a frame, so nothing is removed. Releasing it must still destroy the
	// sub-controller before the label is deleted.
	view->forget ();
	EXPECT_EQ (log, (std::vector<std::string> {"sub destroyed", "label deleted"}));
}

TEST (UIDescription, UnknownClassesAndNamesAreSkipped)
{
	auto d = parsed (wrap (R"(<template name="view" size="100, 100">
		<view id="a" class="CSomethingElse" size="10, 10"><view id="hidden" class="CView"/></view>
		<view id="b" class="CView" origin="1, 1" size="5, 5"/>
		<view id="c" size="5, 5"/>
		<notaview id="d" class="CView"/>
		</template>)"));
	RecordingController controller;
	CView* view = d->createView ("view", &controller);
	ASSERT_NE (view, nullptr);
	// Only 'b' is built. 'a' has an unknown class and its child goes with it, 'c' has no class,
	// and 'notaview' is not a view element.
	EXPECT_EQ (view->asViewContainer ()->getNbViews (), 1u);
	EXPECT_EQ (controller.verified, (std::vector<std::string> {"b", "?"}));
	view->forget ();
	// An unknown template name or a null name builds nothing, without a parse failure.
	EXPECT_EQ (d->createView ("nosuchtemplate", &controller), nullptr);
	EXPECT_EQ (d->createView (nullptr, &controller), nullptr);
}

// The case's name, used as the test's suffix, and the text to parse.
struct MalformedCase
{
	const char* name;
	std::string text;
};

class MalformedDescription : public testing::TestWithParam<MalformedCase>
{
};

TEST_P (MalformedDescription, DoesNotParseAndBuildsNothing)
{
	auto d = UIDescription::fromText (GetParam ().text);
	// After a failed parse nothing is available, not even the templates or colours that came
	// before the error in the text.
	EXPECT_FALSE (d->parse ());
	RecordingController controller;
	EXPECT_EQ (d->createView ("view", &controller), nullptr);
	EXPECT_EQ (d->getViewAttributes ("view"), nullptr);
	CColor c;
	EXPECT_FALSE (d->getColor ("accent", c));
}

// The start of a PNG file, zero bytes included.
constexpr char kBinary[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe";

// Every container is closed properly, so depth alone is what makes the text invalid.
std::string deepNesting (int depth)
{
	std::string s = "<template name=\"view\" size=\"10, 10\">";
	for (int i = 0; i < depth; ++i)
		s += "<view class=\"CViewContainer\" size=\"10, 10\">";
	for (int i = 0; i < depth; ++i)
		s += "</view>";
	return wrap (s + "</template>");
}

// 'truncated' cuts the complete description halfway, 'two_roots' joins two valid documents, and
// 'too_deep' nests five levels past the reader's limit.
INSTANTIATE_TEST_SUITE_P (
    Cases, MalformedDescription,
    testing::Values (
        MalformedCase {"empty", ""},
        MalformedCase {"not_xml", "this is not a user interface"},
        MalformedCase {"binary", std::string (kBinary, sizeof (kBinary) - 1)},
        MalformedCase {"unclosed_root", "<vstgui-ui-description><template name=\"view\" size=\"1, 1\"/>"},
        MalformedCase {"mismatched_tags", wrap ("<template name=\"view\"><view></template>")},
        MalformedCase {"wrong_root", "<ui><template name=\"view\" size=\"1, 1\"/></ui>"},
        MalformedCase {"two_roots", wrap ("") + wrap ("")},
        MalformedCase {"bad_attribute_syntax", wrap ("<template name=view size=\"1, 1\"/>")},
        MalformedCase {"undefined_entity", wrap ("<template name=\"&nothing;\"/>")},
        MalformedCase {"too_deep", deepNesting (UIDescription::kMaxDepth + 5)},
        MalformedCase {"truncated", kComplete.substr (0, kComplete.size () / 2)}),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (UIDescription, NonsenseValuesAreIgnoredOrClamped)
{
	auto d = parsed (wrap (R"(<template name="view" size="100, 100">
		<view id="huge" class="CView" origin="-1e300, 5" size="1e9, 1e9"/>
		<view id="negative" class="CView" origin="1, 1" size="-5, -5"/>
		<view id="words" class="CView" origin="left, top" size="big, small"/>
		<view id="nan" class="CView" origin="nan, inf" size="nan, 3"/>
		<view id="knob" class="CKnob" size="10, 10" angle-range="1e9" value="nan" corona-color="#zzzzzz" control-tag="99999999999"/>
		<view id="meter" class="CVuMeter" size="10, 10" num-led="-4"/>
		</template>)"));
	RecordingController controller;
	CView* view = d->createView ("view", &controller);
	ASSERT_NE (view, nullptr);
	auto* c = view->asViewContainer ();
	// No view is dropped for bad values: all six are built, with each value clamped or left at its
	// default.
	ASSERT_EQ (c->getNbViews (), 6u);
	// An extent beyond kMaxViewExtent is clamped to it, on the negative side as well.
	EXPECT_EQ (c->getView (0)->getWidth (), UIDescription::kMaxViewExtent);
	EXPECT_EQ (c->getView (0)->getViewSize ().left, -UIDescription::kMaxViewExtent);
	// A negative size becomes zero at the given origin.
	EXPECT_EQ (c->getView (1)->getViewSize (), CRect (1, 1, 1, 1));
	EXPECT_EQ (c->getView (2)->getViewSize (), CRect ());
	// A pair with any unreadable or non-finite number is dropped whole, so the '3' in 'nan, 3' is
	// lost too and the rect stays empty.
	EXPECT_EQ (c->getView (3)->getViewSize (), CRect ());
	auto* knob = dynamic_cast<CKnob*> (c->getView (4));
	ASSERT_NE (knob, nullptr);
	// An angle range beyond a full turn is clamped to 360.
	EXPECT_EQ (knob->getRangeAngle (), 360.f);
	EXPECT_FALSE (std::isnan (knob->getValue ()));
	// An unreadable colour leaves the knob's default corona colour, white.
	EXPECT_EQ (knob->getCoronaColor (), kWhiteCColor);
	EXPECT_EQ (knob->getTag (), -1) << "a tag number that is no 32-bit integer names nothing";
	// A LED count below one becomes one.
	EXPECT_EQ (dynamic_cast<CVuMeter*> (c->getView (5))->getNbLed (), 1);
	view->forget ();
}

TEST (UIDescription, NumbersDoNotDependOnTheProcessLocale)
{
	// Only '.' is a decimal point. Blanks around the number are allowed, but any trailing text
	// fails the parse.
	EXPECT_EQ (UIAttributes::parseDouble ("1.5"), 1.5);
	EXPECT_EQ (UIAttributes::parseDouble (" -2.25 "), -2.25);
	EXPECT_FALSE (UIAttributes::parseDouble ("1,5"));
	EXPECT_FALSE (UIAttributes::parseDouble ("1.5x"));
	// A point is exactly two numbers separated by a comma, with blanks allowed around it.
	auto p = UIAttributes::parsePoint ("3.5 , 4");
	ASSERT_TRUE (p);
	EXPECT_EQ (*p, CPoint (3.5, 4.));
	EXPECT_FALSE (UIAttributes::parsePoint ("1, 2, 3"));
	EXPECT_FALSE (UIAttributes::parsePoint ("12"));
	// Integers accept a sign but reject a fraction.
	EXPECT_EQ (UIAttributes::parseInteger ("+7"), 7);
	EXPECT_FALSE (UIAttributes::parseInteger ("7.5"));
}

TEST (UIDescription, FilesAreFoundInTheResourceFolderOnly)
{
	// The resource folder is process-wide, so it is saved here and restored at the end for later
	// tests.
	const auto saved = getResourceFolder ();
	setResourceFolder ("");
	EXPECT_EQ (resolveResourcePath ("plug.uidesc"), "") << "never the working directory";
#if defined(_WIN32)
	// An absolute path is returned unchanged, even with no folder set.
	EXPECT_EQ (resolveResourcePath ("C:\\abs\\plug.uidesc"), "C:\\abs\\plug.uidesc");
	setResourceFolder ("C:\\bundle\\Contents\\Resources\\");
	EXPECT_EQ (resolveResourcePath ("plug.uidesc"), "C:\\bundle\\Contents\\Resources\\plug.uidesc");
#else
	EXPECT_EQ (resolveResourcePath ("/abs/plug.uidesc"), "/abs/plug.uidesc");
	// A folder given without a trailing separator still gets one before the file name.
	setResourceFolder ("/bundle/Contents/Resources");
	EXPECT_EQ (resolveResourcePath ("plug.uidesc"), "/bundle/Contents/Resources/plug.uidesc");
#endif
	// The folder is now set but lacks this file, so parsing fails rather than reading from
	// elsewhere.
	UIDescription missing ("no-such-file.uidesc");
	EXPECT_FALSE (missing.parse ());
	setResourceFolder (saved);
}

TEST (UIDescription, TheResourceFolderIsBesideTheModulesPlatformFolder)
{
	struct Case
	{
		const char* module;
		const char* folder;
	};
	// Each module path maps to the Resources folder beside its platform folder, keeping the path's
	// own separators. A path without the Contents and platform-folder layout gives an empty
	// folder.
	for (auto [module, folder] : {
#if defined(_WIN32)
	         Case {"C:\\Plug-Ins\\KV_Tarvic.vst3\\Contents\\x86_64-win\\KV_Tarvic.vst3",
	               "C:\\Plug-Ins\\KV_Tarvic.vst3\\Contents\\Resources\\"},
	         Case {"C:/Plug-Ins/KV_Tarvic.vst3/Contents/x86_64-win/KV_Tarvic.vst3",
	               "C:/Plug-Ins/KV_Tarvic.vst3/Contents/Resources/"},
	         Case {"\\\\server\\share\\KV_Tarvic.vst3\\Contents/x86_64-win\\KV_Tarvic.vst3",
	               "\\\\server\\share\\KV_Tarvic.vst3\\Contents/Resources/"},
	         Case {"C:\\KV_Tarvic.vst3", ""},
#else
	         Case {"/usr/lib/vst3/KV_Tarvic.vst3/Contents/x86_64-linux/KV_Tarvic.so",
	               "/usr/lib/vst3/KV_Tarvic.vst3/Contents/Resources/"},
	         Case {"/KV_Tarvic.so", ""},
	         Case {"/x86_64-linux/KV_Tarvic.so", ""},
#endif
	         Case {"KV_Tarvic.vst3", ""},
	         Case {"", ""}})
		EXPECT_EQ (resourceFolderForModule (module), folder) << module;
}

TEST (UIDescription, DoubleResolutionBitmapsJoinTheirPicture)
{
	// The process id keeps this folder apart from other test processes running at the same time.
	const auto folder = std::filesystem::temp_directory_path () /
	                    ("kv-uidesc-" + std::to_string (::getpid ()));
	std::filesystem::create_directories (folder);
#if defined(_WIN32)
	KVTest::GdiplusUser gdiplus;
#endif
	for (int scale : {1, 2})
	{
		const auto path = folder / (scale == 1 ? "pic.png" : "pic_2x.png");
#if defined(_WIN32)
		// A solid picture of 20 by 10 at scale 1 and 40 by 20 at scale 2, which is 200 times scale
		// squared pixels.
		KVTest::Image image {20 * scale, 10 * scale, std::vector<uint32_t> (200 * scale * scale, 0x336699)};
		ASSERT_TRUE (image.savePng (path.u8string ()));
#else
		// Only the pixel size of the file matters here.
		cairo_surface_t* s = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, 20 * scale, 10 * scale);
		ASSERT_EQ (cairo_surface_write_to_png (s, path.c_str ()), CAIRO_STATUS_SUCCESS);
		cairo_surface_destroy (s);
#endif
	}
	const auto saved = getResourceFolder ();
	setResourceFolder (folder.string ());
	// The 2x entry comes first in the file, so the joining cannot rely on order; the '#2x' suffix
	// ties it to 'pic'.
	auto d = parsed (wrap (R"(<bitmaps>
		<bitmap name="pic#2x" path="pic_2x.png"/><bitmap name="pic" path="pic.png"/>
		<bitmap name="broken" path="nothing.png"/></bitmaps>)"));
	CBitmap* pic = d->getBitmap ("pic");
	ASSERT_NE (pic, nullptr);
	EXPECT_EQ (pic->getSize (), CPoint (20, 10)) << "the size is in coordinates, whatever the file order";
	// As checked here, 1.5 and 3 both get the 2x picture: the next larger scale, or the largest
	// when none is larger.
	EXPECT_EQ (pic->getBestPlatformBitmapForScaleFactor (1.)->getScaleFactor (), 1.);
	EXPECT_EQ (pic->getBestPlatformBitmapForScaleFactor (2.)->getScaleFactor (), 2.);
	EXPECT_EQ (pic->getBestPlatformBitmapForScaleFactor (1.5)->getScaleFactor (), 2.);
	EXPECT_EQ (pic->getBestPlatformBitmapForScaleFactor (3.)->getScaleFactor (), 2.);
	// A missing file gives no bitmap, while its neighbours still load.
	EXPECT_EQ (d->getBitmap ("broken"), nullptr);
	setResourceFolder (saved);
	std::filesystem::remove_all (folder);
}
