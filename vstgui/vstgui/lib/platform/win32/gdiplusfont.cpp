// Font families for GDI+. The UI description asks for one family; a system that lacks it
// (a fresh Windows has no "DejaVu Sans", a bare Wine prefix may have no Tahoma) still gets
// text in a family that is installed.
#include "gdiplusdrawcontext.h"

#include <map>
#include <memory>
#include <mutex>

namespace VSTGUI {
namespace GdiPlus {

namespace {

constexpr const wchar_t* kFallbackFamilies[] = {L"Segoe UI", L"Tahoma", L"Arial",
                                                L"Microsoft Sans Serif", L"DejaVu Sans",
                                                L"Liberation Sans"};

bool exists (const std::wstring& name)
{
	if (name.empty ())
		return false;
	Gdiplus::FontFamily family (name.c_str ());
	return family.GetLastStatus () == Gdiplus::Ok && family.IsAvailable ();
}

std::wstring anyInstalledFamily ()
{
	Gdiplus::InstalledFontCollection installed;
	const INT count = installed.GetFamilyCount ();
	if (count <= 0)
		return {};
	auto families = std::make_unique<Gdiplus::FontFamily[]> (static_cast<size_t> (count));
	INT found = 0;
	if (installed.GetFamilies (count, families.get (), &found) != Gdiplus::Ok)
		return {};
	for (INT i = 0; i < found; ++i)
	{
		WCHAR name[LF_FACESIZE] {};
		if (families[i].GetFamilyName (name) == Gdiplus::Ok && name[0] &&
		    families[i].IsStyleAvailable (Gdiplus::FontStyleRegular))
			return name;
	}
	return {};
}

std::wstring find (const std::string& wanted)
{
	std::wstring name = widen (wanted);
	if (exists (name))
		return name;
	for (auto* candidate : kFallbackFamilies)
		if (exists (candidate))
			return candidate;
	return anyInstalledFamily ();
}

} // namespace

std::wstring resolveFamily (const CFontDesc& font)
{
	// Looked up once per family name: the set of installed fonts does not change under us
	// often enough to matter for a plug-in window.
	static std::mutex mutex;
	static std::map<std::string, std::wstring> cache;
	std::lock_guard<std::mutex> lock (mutex);
	auto it = cache.find (font.getName ());
	if (it == cache.end ())
		it = cache.emplace (font.getName (), find (font.getName ())).first;
	return it->second;
}

} // namespace GdiPlus
} // namespace VSTGUI
