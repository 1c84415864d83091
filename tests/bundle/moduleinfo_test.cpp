// The bundle's module information, which hosts read instead of loading the module: strict
// JSON, field by field what the factory says through the host library, and the editor
// snapshots that it lists, as pictures of the editor at its size.
#include "minijson.h"
#include "plugfixture.h"
#include "version.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#if defined(_WIN32)
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
#else
#include <cairo.h>
#endif

namespace kvtest {
namespace {

using namespace Steinberg;

std::string resourcesFolder () { return bundlePath () + "/Contents/Resources"; }

std::string readFile (const std::string& path)
{
	// u8path lets UTF-8 paths open on Windows too; a file that cannot be opened gives empty text,
	// which moduleInfo reports as a failure.
	std::ifstream in (std::filesystem::u8path (path), std::ios::binary);
	std::stringstream s;
	s << in.rdbuf ();
	return s.str ();
}

/** moduleinfo.json, parsed; a test failure when it is missing or not strict JSON. */
minijson::Value moduleInfo ()
{
	const std::string text = readFile (resourcesFolder () + "/moduleinfo.json");
	// EXPECT rather than ASSERT, because an ASSERT cannot return a value from this function; an
	// empty parse result then fails the callers' own checks.
	EXPECT_FALSE (text.empty ()) << "no moduleinfo.json in " << resourcesFolder ();
	try
	{
		return minijson::parse (text);
	}
	catch (const std::exception& e)
	{
		ADD_FAILURE () << e.what ();
		return {};
	}
}

// A fixed-size field may fill every byte with no terminator; strnlen bounds the read to the
// field's size.
std::string field (const char* text, size_t size) { return std::string (text, strnlen (text, size)); }
#define FIELD(f) field (f, sizeof (f))

/** The pixels of a PNG file, 0xRRGGBB each. */
struct Picture
{
	int width {0};
	int height {0};
	std::vector<uint32_t> pixels;
};

// Pixels are read as 32-bit words with the top byte masked off, so alpha never splits one colour
// into two; a file that fails to load leaves width, height and pixels empty, and the size checks
// fail.
Picture readPng (const std::string& path)
{
	Picture picture;
#if defined(_WIN32)
	ULONG_PTR token = 0;
	Gdiplus::GdiplusStartupInput input;
	// Startup comes before any Bitmap, and the inner block destroys the Bitmap before
	// GdiplusShutdown.
	Gdiplus::GdiplusStartup (&token, &input, nullptr);
	{
		Gdiplus::Bitmap bitmap (std::filesystem::u8path (path).wstring ().c_str ());
		Gdiplus::BitmapData data {};
		Gdiplus::Rect all (0, 0, static_cast<INT> (bitmap.GetWidth ()), static_cast<INT> (bitmap.GetHeight ()));
		if (bitmap.GetLastStatus () == Gdiplus::Ok &&
		    bitmap.LockBits (&all, Gdiplus::ImageLockModeRead, PixelFormat32bppRGB, &data) == Gdiplus::Ok)
		{
			picture.width = all.Width;
			picture.height = all.Height;
			for (int y = 0; y < all.Height; ++y)
			{
				// Rows are stepped by Stride, not by width times four, since rows may be padded.
				const auto* row = reinterpret_cast<const uint32_t*> (static_cast<const BYTE*> (data.Scan0) + y * data.Stride);
				for (int x = 0; x < all.Width; ++x)
					picture.pixels.push_back (row[x] & 0xffffffu);
			}
			bitmap.UnlockBits (&data);
		}
	}
	Gdiplus::GdiplusShutdown (token);
#else
	// cairo returns a surface object even on failure, carrying the error status, so it is
	// destroyed on both paths.
	cairo_surface_t* s = cairo_image_surface_create_from_png (path.c_str ());
	if (cairo_surface_status (s) == CAIRO_STATUS_SUCCESS)
	{
		picture.width = cairo_image_surface_get_width (s);
		picture.height = cairo_image_surface_get_height (s);
		const int stride = cairo_image_surface_get_stride (s);
		const unsigned char* data = cairo_image_surface_get_data (s);
		for (int y = 0; y < picture.height; ++y)
			for (int x = 0; x < picture.width; ++x)
				picture.pixels.push_back (reinterpret_cast<const uint32_t*> (data + y * stride)[x] & 0xffffffu);
	}
	cairo_surface_destroy (s);
#endif
	return picture;
}

//------------------------------------------------------------------------
TEST (ModuleInfo, NamesTheBundleAndTheVersion)
{
	const auto info = moduleInfo ();
	ASSERT_EQ (info.kind, minijson::Value::kObject);
	std::vector<std::string> keys;
	for (const auto& [key, value] : info.members)
		keys.push_back (key);
	// Exactly these five keys, in the order members holds them: a missing or extra key fails.
	EXPECT_EQ (keys, (std::vector<std::string> {"Classes", "Compatibility", "Factory Info", "Name", "Version"}));
	// Name must be the bundle folder's own file name.
	EXPECT_EQ (info["Name"].str (), std::filesystem::u8path (bundlePath ()).filename ().u8string ());
	EXPECT_EQ (info["Version"].str (), KV_VERSION_STR);
	ASSERT_EQ (info["Compatibility"].kind, minijson::Value::kArray);
	EXPECT_TRUE (info["Compatibility"].items.empty ());
}

TEST (ModuleInfo, FactoryInfoIsTheFactorys)
{
	auto module = sharedModule ();
	ASSERT_TRUE (module);
	const PFactoryInfo& factory = module->factoryInfo ();
	const auto info = moduleInfo ()["Factory Info"];
	EXPECT_EQ (info["Vendor"].str (), FIELD (factory.vendor));
	EXPECT_EQ (info["URL"].str (), FIELD (factory.url));
	EXPECT_EQ (info["E-Mail"].str (), FIELD (factory.email));
	const auto& flags = info["Flags"];
	// Exactly three flags, each matching its bit in the factory's flags.
	EXPECT_EQ (flags.members.size (), 3u);
	EXPECT_EQ (flags["Unicode"].flag (), (factory.flags & PFactoryInfo::kUnicode) != 0);
	EXPECT_EQ (flags["Classes Discardable"].flag (), (factory.flags & PFactoryInfo::kClassesDiscardable) != 0);
	EXPECT_EQ (flags["Component Non Discardable"].flag (),
	           (factory.flags & PFactoryInfo::kComponentNonDiscardable) != 0);
}

TEST (ModuleInfo, ClassesAreTheFactorysRecordsInOrder)
{
	auto module = sharedModule ();
	ASSERT_TRUE (module);
	const auto info = moduleInfo ();
	const auto& classes = info["Classes"].items;
	ASSERT_EQ (classes.size (), module->classes ().size ());
	for (size_t i = 0; i < classes.size (); ++i)
	{
		SCOPED_TRACE ("class " + std::to_string (i));
		const auto& c = classes[i];
		const auto& record = module->classes ()[i];
		ASSERT_TRUE (record.hasInfo2);
		const PClassInfo2& r = record.info2;

		// A host reads the digits back into the identifier it asks the factory for.
		FUID read;
		// The CID text is parsed back into an FUID, turned into a TUID and compared byte for byte
		// with the record's identifier.
		ASSERT_TRUE (read.fromString (c["CID"].str ().c_str ())) << c["CID"].str ();
		TUID cid;
		read.toTUID (cid);
		EXPECT_EQ (std::memcmp (cid, r.cid, sizeof (TUID)), 0) << c["CID"].str ();

		EXPECT_EQ (c["Category"].str (), FIELD (r.category));
		EXPECT_EQ (c["Name"].str (), FIELD (r.name));
		// An empty vendor in the record means the factory's.
		const std::string vendor = FIELD (r.vendor);
		EXPECT_EQ (c["Vendor"].str (), vendor.empty () ? FIELD (module->factoryInfo ().vendor) : vendor);
		EXPECT_EQ (c["Version"].str (), FIELD (r.version));
		EXPECT_EQ (c["SDKVersion"].str (), FIELD (r.sdkVersion));
		std::string subCategories;
		for (const auto& s : c["Sub Categories"].items)
			subCategories += (subCategories.empty () ? "" : "|") + s.str ();
		EXPECT_EQ (subCategories, FIELD (r.subCategories));
		EXPECT_EQ (c["Class Flags"].num (), r.classFlags);
		EXPECT_EQ (c["Cardinality"].num (), r.cardinality);
	}
}

TEST (ModuleInfo, ClassIdsAreTheIdentifiersWordsOnEveryPlatform)
{
	// Hosts keep these in projects. On Windows the identifiers' bytes are in COM order, but
	// the digits, read back from them as the SDK does, are the same words.
	const auto info = moduleInfo ();
	const auto& classes = info["Classes"].items;
	ASSERT_EQ (classes.size (), 2u);
	// The expected digits are the INLINE_UID words of the factory test's identifiers, as 32
	// hexadecimal digits in word order.
	EXPECT_EQ (classes[0]["CID"].str (), "72A7DA3A014844A892094317BEC17ADE");
	EXPECT_EQ (classes[1]["CID"].str (), "CFD4E3C9625645CEB2681D69A44DA9CE");
}

//------------------------------------------------------------------------
TEST (Snapshots, TheEffectListsItsEditorAtOneAndTwoTimes)
{
	const auto info = moduleInfo ();
	const auto& classes = info["Classes"].items;
	ASSERT_EQ (classes.size (), 2u);
	// The CID read from the file builds the expected names: "<CID>_snapshot.png" at scale 1 and
	// "<CID>_snapshot_2.0x.png" at scale 2.
	const std::string cid = classes[0]["CID"].str ();
	const auto& snapshots = classes[0]["Snapshots"].items;
	ASSERT_EQ (snapshots.size (), 2u);
	EXPECT_EQ (snapshots[0]["Scale Factor"].num (), 1.);
	// Paths from the bundle folder, where hosts resolve them.
	EXPECT_EQ (snapshots[0]["Path"].str (), "Contents/Resources/Snapshots/" + cid + "_snapshot.png");
	EXPECT_EQ (snapshots[1]["Scale Factor"].num (), 2.);
	EXPECT_EQ (snapshots[1]["Path"].str (), "Contents/Resources/Snapshots/" + cid + "_snapshot_2.0x.png");
	EXPECT_TRUE (classes[1]["Snapshots"].items.empty ()) << "the controller has no picture of its own";
}

TEST (Snapshots, TheFilesInTheFolderAreTheOnesListed)
{
	// As a host's check of a bundle compares them: each file's path from the bundle folder
	// against the paths in the file, both ways.
	namespace fs = std::filesystem;
	const fs::path bundle = fs::u8path (bundlePath ());
	std::set<std::string> found;
	std::error_code ec;
	// The error_code overload keeps a missing folder from throwing; the ASSERT after the loop
	// reports it, and generic_u8string gives forward slashes, so paths match the listed ones on
	// Windows too.
	for (const auto& entry : fs::directory_iterator (bundle / "Contents" / "Resources" / "Snapshots", ec))
		found.insert (fs::relative (entry.path (), bundle).generic_u8string ());
	ASSERT_FALSE (ec) << ec.message ();
	const auto info = moduleInfo ();
	std::set<std::string> listed;
	for (const auto& c : info["Classes"].items)
		for (const auto& snapshot : c["Snapshots"].items)
			listed.insert (snapshot["Path"].str ());
	// Set equality both ways: an unlisted file or a listed path with no file fails.
	EXPECT_EQ (found, listed);
}

TEST (Snapshots, ArePicturesOfTheEditorAtItsSize)
{
	auto plugin = createPlugin ();
	ASSERT_TRUE (plugin && plugin->controller ());
	IPtr<IPlugView> view = owned (plugin->controller ()->createView (Vst::ViewType::kEditor));
	ASSERT_TRUE (view);
	ViewRect size;
	ASSERT_EQ (view->getSize (&size), kResultTrue);

	const auto info = moduleInfo ();
	ASSERT_FALSE (info["Classes"].items.empty ());
	for (const auto& snapshot : info["Classes"].items[0]["Snapshots"].items)
	{
		const std::string path = bundlePath () + "/" + snapshot["Path"].str ();
		SCOPED_TRACE (path);
		const double scale = snapshot["Scale Factor"].num ();
		const Picture picture = readPng (path);
		// The picture is the view size times the scale: a 400 by 300 view must give 800 by 600 at
		// scale 2.
		EXPECT_EQ (picture.width, size.getWidth () * scale);
		EXPECT_EQ (picture.height, size.getHeight () * scale);
		// Not blank: the editor's many colours, none of them covering most of it.
		std::map<uint32_t, size_t> colours;
		for (const auto p : picture.pixels)
			++colours[p];
		size_t commonest = 0;
		for (const auto& [colour, count] : colours)
			commonest = std::max (commonest, count);
		// At least 200 distinct colours, and no single colour on half the pixels or more.
		EXPECT_GE (colours.size (), 200u);
		EXPECT_LT (commonest, picture.pixels.size () / 2);
	}
}

} // namespace
} // namespace kvtest
