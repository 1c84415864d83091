// The Windows installer as a user runs it, in this build's Wine prefix: silently installed
// (twice: the second time over the first), the bundle where hosts look for it and loaded
// from there by the host library, the factory presets in ProgramData's VST 3 preset
// folder, the uninstaller in the machine's list of programs, and a silent uninstall that
// leaves nothing behind.
#include "plugfixture.h"
#include "version.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace kvtest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const wchar_t* const kUninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KV_Tarvic";

fs::path knownFolder (REFKNOWNFOLDERID id)
{
	PWSTR path = nullptr;
	fs::path result;
	if (SUCCEEDED (SHGetKnownFolderPath (id, 0, nullptr, &path)))
		result = path;
	CoTaskMemFree (path);
	return result;
}

// This is a 64-bit program: the 64-bit folders, as the installer's.
fs::path installedBundle () { return knownFolder (FOLDERID_ProgramFilesCommon) / L"VST3" / L"KV_Tarvic.vst3"; }
fs::path makerFolder () { return knownFolder (FOLDERID_ProgramFiles) / KV_COMPANY_NAME; }
// Where hosts look for every user's presets of a plug-in.
fs::path presetRoot () { return knownFolder (FOLDERID_ProgramData) / L"VST3 Presets"; }
fs::path installedPresets () { return presetRoot () / KV_COMPANY_NAME / KV_PLUGIN_NAME; }

/** Runs a command line and waits for it: its exit code, or -1. */
int run (const std::wstring& commandLine)
{
	std::wstring line = commandLine;
	STARTUPINFOW startup {};
	startup.cb = sizeof (startup);
	PROCESS_INFORMATION process {};
	if (!CreateProcessW (nullptr, line.data (), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
		return -1;
	DWORD code = static_cast<DWORD> (-1);
	if (WaitForSingleObject (process.hProcess, 300000) == WAIT_OBJECT_0)
		GetExitCodeProcess (process.hProcess, &code);
	CloseHandle (process.hThread);
	CloseHandle (process.hProcess);
	return static_cast<int> (code);
}

bool keyExists ()
{
	HKEY key = nullptr;
	if (RegOpenKeyExW (HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
		return false;
	RegCloseKey (key);
	return true;
}

std::wstring keyText (const wchar_t* name)
{
	wchar_t value[1024] {};
	DWORD size = sizeof (value);
	if (RegGetValueW (HKEY_LOCAL_MACHINE, kUninstallKey, name, RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, value,
	                  &size) != ERROR_SUCCESS)
		return L"<missing>";
	return value;
}

DWORD keyNumber (const wchar_t* name)
{
	DWORD value = 0;
	DWORD size = sizeof (value);
	if (RegGetValueW (HKEY_LOCAL_MACHINE, kUninstallKey, name, RRF_RT_REG_DWORD | RRF_SUBKEY_WOW6464KEY, nullptr,
	                  &value, &size) != ERROR_SUCCESS)
		return 0;
	return value;
}

std::wstring wide (const char* text) { return fs::u8path (text).wstring (); }

/** Every file under a folder, by its path relative to it, with its bytes. */
std::map<std::string, std::string> filesIn (const fs::path& folder)
{
	std::map<std::string, std::string> files;
	std::error_code ec;
	for (fs::recursive_directory_iterator it (folder, ec), end; !ec && it != end; it.increment (ec))
	{
		if (!it->is_regular_file ())
			continue;
		std::ifstream in (it->path (), std::ios::binary);
		std::stringstream bytes;
		bytes << in.rdbuf ();
		files[fs::relative (it->path (), folder).generic_u8string ()] = bytes.str ();
	}
	return files;
}

bool waitUntil (const std::function<bool ()>& condition)
{
	for (auto until = std::chrono::steady_clock::now () + 120s; std::chrono::steady_clock::now () < until;)
	{
		if (condition ())
			return true;
		std::this_thread::sleep_for (200ms);
	}
	return condition ();
}

bool nothingLeft ()
{
	return !keyExists () && !fs::exists (installedBundle ()) && !fs::exists (makerFolder ()) &&
	       !fs::exists (presetRoot ());
}

/** Silently, as the list of programs would; the uninstaller goes on from a copy of itself. */
void uninstall ()
{
	ASSERT_EQ (run (keyText (L"QuietUninstallString")), 0);
	ASSERT_TRUE (waitUntil (nothingLeft));
}

TEST (Installer, InstallsSilentlyWhereHostsLookAndUninstallsWithoutATrace)
{
	// What an interrupted earlier run may have left.
	if (keyExists ())
	{
		ASSERT_NO_FATAL_FAILURE (uninstall ());
	}
	ASSERT_TRUE (nothingLeft ());

	const auto built = filesIn (fs::u8path (bundlePath ()));
	ASSERT_FALSE (built.empty ());
	const auto presets = filesIn (fs::u8path (KV_FACTORY_PRESET_DIR));
	ASSERT_GE (presets.size (), 5u);
	size_t bytes = 0;
	for (const auto* files : {&built, &presets})
		for (const auto& [name, content] : *files)
			bytes += content.size ();

	const fs::path setup = fs::absolute (fs::u8path (KV_INSTALLER_PATH));
	for (int round = 1; round <= 2; ++round)
	{
		SCOPED_TRACE ("install " + std::to_string (round));
		ASSERT_EQ (run (L"\"" + setup.wstring () + L"\" /S"), 0) << setup;
		const auto installed = filesIn (installedBundle ());
		EXPECT_EQ (installed.size (), built.size ());
		EXPECT_TRUE (installed == built) << "the installed bundle differs from the built one";
		EXPECT_TRUE (filesIn (installedPresets ()) == presets) << "the installed presets differ from the built ones";
	}

	// The machine's list of programs.
	EXPECT_EQ (keyText (L"DisplayName"), wide (KV_PLUGIN_NAME));
	EXPECT_EQ (keyText (L"Publisher"), wide (KV_COMPANY_NAME));
	EXPECT_EQ (keyText (L"DisplayVersion"), wide (KV_VERSION_STR));
	EXPECT_EQ (keyText (L"InstallLocation"), installedBundle ().wstring ());
	EXPECT_EQ (keyNumber (L"EstimatedSize"), (bytes + 1023) / 1024);
	const std::wstring uninstaller = keyText (L"UninstallString");
	ASSERT_GE (uninstaller.size (), 2u);
	EXPECT_TRUE (fs::exists (uninstaller.substr (1, uninstaller.size () - 2))) << fs::path (uninstaller);
	EXPECT_EQ (keyText (L"QuietUninstallString"), uninstaller + L" /S");

	// A host finds it there.
	{
		std::string error;
		auto module = kvhost::Module::open (installedBundle ().u8string (), error);
		ASSERT_TRUE (module) << error;
		EXPECT_STREQ (module->factoryInfo ().vendor, KV_COMPANY_NAME);
		auto plugin = kvhost::PluginInstance::create (module, error);
		ASSERT_TRUE (plugin && plugin->controller ()) << error;
		EXPECT_EQ (plugin->setActive (true), Steinberg::kResultOk);
	}

	uninstall ();
}

} // namespace
} // namespace kvtest
