#include "pendingfile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace kvrender {

namespace {

// The temporaries that a signal must remove: fixed slots, so that the handler
// touches no allocated memory and calls only async-signal-safe functions.
// Enough for every render of a batch at a time (audio and plot or preset, and
// the next pass's audio while the last one's is dropped).
constexpr int kSlots = 160;
constexpr size_t kPathMax = 4096;
char tempPaths[kSlots][kPathMax];
std::atomic<bool> slotClaimed[kSlots]; // taken by a thread (renders run in parallel)
std::atomic<bool> slotUsed[kSlots];    // its path is complete: the handler may remove it

extern "C" void removeTemporaries (int sig)
{
	for (int i = 0; i < kSlots; ++i)
		if (slotUsed[i].load ())
			::unlink (tempPaths[i]);
	std::signal (sig, SIG_DFL);
	std::raise (sig);
}

void installHandlers ()
{
	static std::once_flag installed;
	std::call_once (installed, [] {
		for (int sig : {SIGINT, SIGTERM, SIGHUP})
		{
			struct sigaction action {};
			action.sa_handler = removeTemporaries;
			sigemptyset (&action.sa_mask);
			::sigaction (sig, &action, nullptr);
		}
	});
}

int registerTemp (const std::string& path)
{
	if (path.size () >= kPathMax)
		return -1;
	for (int i = 0; i < kSlots; ++i)
	{
		bool expected = false;
		if (!slotClaimed[i].compare_exchange_strong (expected, true))
			continue;
		std::memcpy (tempPaths[i], path.c_str (), path.size () + 1);
		slotUsed[i].store (true);
		return i;
	}
	return -1;
}

void unregisterTemp (int slot)
{
	if (slot < 0)
		return;
	slotUsed[slot].store (false);
	slotClaimed[slot].store (false);
}

std::string folderOf (const std::string& path)
{
	const auto slash = path.find_last_of ('/');
	if (slash == std::string::npos)
		return ".";
	return slash == 0 ? "/" : path.substr (0, slash);
}

std::string nameOf (const std::string& path)
{
	const auto slash = path.find_last_of ('/');
	return slash == std::string::npos ? path : path.substr (slash + 1);
}

} // namespace

std::unique_ptr<PendingFile> PendingFile::create (const std::string& finalPath, std::string& error)
{
	const std::string folder = folderOf (finalPath);
	const std::string name = nameOf (finalPath);
	if (name.empty ())
	{
		error = "the output '" + finalPath + "' names a folder, not a file";
		return nullptr;
	}
	struct stat st {};
	if (::stat (finalPath.c_str (), &st) == 0 && S_ISDIR (st.st_mode))
	{
		error = "the output '" + finalPath + "' is a folder";
		return nullptr;
	}
	if (::stat (folder.c_str (), &st) != 0 || !S_ISDIR (st.st_mode))
	{
		error = "the output's folder '" + folder + "' does not exist";
		return nullptr;
	}

	installHandlers ();
	std::string pattern = (folder == "/" ? "" : folder) + "/." + name + ".part-XXXXXX";
	if (folder == "." && finalPath.find ('/') == std::string::npos)
		pattern = "." + name + ".part-XXXXXX";
	std::unique_ptr<char[]> buffer (new char[pattern.size () + 1]);
	std::memcpy (buffer.get (), pattern.c_str (), pattern.size () + 1);
	// No signal between creating the temporary and registering it for removal.
	sigset_t block, previous;
	sigemptyset (&block);
	for (int sig : {SIGINT, SIGTERM, SIGHUP})
		sigaddset (&block, sig);
	::pthread_sigmask (SIG_BLOCK, &block, &previous);
	const int fd = ::mkostemp (buffer.get (), O_CLOEXEC);
	const int slot = fd >= 0 ? registerTemp (buffer.get ()) : -1;
	::pthread_sigmask (SIG_SETMASK, &previous, nullptr);
	if (fd < 0)
	{
		error = "cannot write in '" + folder + "': " + std::strerror (errno);
		return nullptr;
	}
	// mkostemp creates 0600; a finished file gets the usual permissions.
	const mode_t mask = ::umask (0);
	::umask (mask);
	::fchmod (fd, 0666 & ~mask);

	std::unique_ptr<PendingFile> file (new PendingFile);
	file->target = finalPath;
	file->temp = buffer.get ();
	file->descriptor = fd;
	file->slot = slot;
	return file;
}

PendingFile::~PendingFile ()
{
	if (descriptor >= 0)
		::close (descriptor);
	if (!committed)
		::unlink (temp.c_str ());
	unregisterTemp (slot);
}

int PendingFile::release ()
{
	const int fd = descriptor;
	descriptor = -1;
	return fd;
}

bool PendingFile::commit (std::string& error)
{
	if (descriptor >= 0)
	{
		::close (descriptor);
		descriptor = -1;
	}
	if (::rename (temp.c_str (), target.c_str ()) != 0)
	{
		error = "cannot move the finished output to '" + target + "': " + std::strerror (errno);
		return false;
	}
	committed = true;
	unregisterTemp (slot);
	slot = -1;
	return true;
}

} // namespace kvrender
