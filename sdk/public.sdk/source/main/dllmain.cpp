//------------------------------------------------------------------------
// Module entry for Windows: DllMain records the module's instance handle;
// InitDll and ExitDll are the initialisation and exit entries. A counter
// pairs them, so only the first InitDll and the ExitDll that balances it
// reach the plug-in's hooks.
//------------------------------------------------------------------------
#include "public.sdk/source/main/moduleinit.h"

#include "pluginterfaces/base/fplatform.h"

#include <windows.h>

void* moduleHandle = nullptr;
HINSTANCE ghInst = nullptr;

namespace {
// A plain count: the host calls the entries from its main thread only.
int moduleCounter {0};

std::string toUtf8 (const wchar_t* text, int length)
{
	const int size = WideCharToMultiByte (CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
	if (size <= 0)
		return {};
	std::string result (static_cast<size_t> (size), '\0');
	WideCharToMultiByte (CP_UTF8, 0, text, length, result.data (), size, nullptr, nullptr);
	return result;
}
} // namespace

namespace Steinberg {
std::string getModuleFilePath ()
{
	if (!ghInst)
		return {};
	// Long paths: grow the buffer until the whole name fits.
	std::wstring path (MAX_PATH, L'\0');
	for (;;)
	{
		const DWORD length = GetModuleFileNameW (ghInst, path.data (), static_cast<DWORD> (path.size ()));
		if (length == 0)
			return {};
		if (length < path.size ())
			return toUtf8 (path.data (), static_cast<int> (length));
		if (path.size () >= 32768)
			return {};
		path.resize (path.size () * 2);
	}
}
} // namespace Steinberg

extern "C" {

BOOL WINAPI DllMain (HINSTANCE hInst, DWORD dwReason, LPVOID /*lpvReserved*/)
{
	if (dwReason == DLL_PROCESS_ATTACH)
	{
		ghInst = hInst;
		moduleHandle = hInst;
	}
	return TRUE;
}

SMTG_EXPORT_SYMBOL bool InitDll ()
{
	if (++moduleCounter == 1)
		return InitModule ();
	return true;
}

SMTG_EXPORT_SYMBOL bool ExitDll ()
{
	const int count = --moduleCounter;
	if (count == 0)
		return DeinitModule ();
	return count > 0;
}

} // extern "C"
