#include "pendingfile.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kvrender {

namespace {

// The temporaries that a signal must remove. SIGINT, SIGTERM and SIGHUP are
// taken by a thread of their own (sigwait), not by a handler: renders run on
// several threads, and the lock below keeps the list and the files on disk in
// step while one of them makes or renames a temporary.
std::mutex registryLock;
std::set<std::string>& temporaries ()
{
	static std::set<std::string> paths;
	return paths;
}

/** SIGINT, SIGTERM and SIGHUP, but not one that the process ignores (SIGHUP under nohup):
    that one stays ignored. */
sigset_t guardedSignals ()
{
	static const sigset_t set = [] {
		sigset_t signals;
		sigemptyset (&signals);
		for (int sig : {SIGINT, SIGTERM, SIGHUP})
		{
			struct sigaction current {};
			if (::sigaction (sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
				continue;
			sigaddset (&signals, sig);
		}
		return signals;
	}();
	return set;
}

void removeTemporariesOnSignal ()
{
	const sigset_t set = guardedSignals ();
	int sig = 0;
	if (::sigwait (&set, &sig) != 0)
		return;
	// Held to the end: nothing is made or renamed any more.
	registryLock.lock ();
	for (const auto& path : temporaries ())
		::unlink (path.c_str ());
	// Then the process ends of the signal, as it would have without this thread.
	std::signal (sig, SIG_DFL);
	sigset_t one;
	sigemptyset (&one);
	sigaddset (&one, sig);
	::pthread_sigmask (SIG_UNBLOCK, &one, nullptr);
	std::raise (sig);
}

/** The process's umask, read once (reading it means setting it, which threads must not race). */
mode_t fileMask ()
{
	static const mode_t mask = [] {
		const mode_t m = ::umask (0);
		::umask (m);
		return m;
	}();
	return mask;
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

	PendingFile::guardSignals ();
	std::string pattern = (folder == "/" ? "" : folder) + "/." + name + ".part-XXXXXX";
	if (folder == "." && finalPath.find ('/') == std::string::npos)
		pattern = "." + name + ".part-XXXXXX";
	std::unique_ptr<char[]> buffer (new char[pattern.size () + 1]);
	std::memcpy (buffer.get (), pattern.c_str (), pattern.size () + 1);
	const mode_t mask = fileMask ();
	int fd = -1;
	{
		// Made and listed for removal in one step.
		std::lock_guard<std::mutex> lock (registryLock);
		fd = ::mkostemp (buffer.get (), O_CLOEXEC);
		if (fd >= 0)
			temporaries ().insert (buffer.get ());
	}
	if (fd < 0)
	{
		error = "cannot write in '" + folder + "': " + std::strerror (errno);
		return nullptr;
	}
	// mkostemp creates 0600; a finished file gets the usual permissions.
	::fchmod (fd, 0666 & ~mask);

	std::unique_ptr<PendingFile> file (new PendingFile);
	file->target = finalPath;
	file->temp = buffer.get ();
	file->descriptor = fd;
	return file;
}

void PendingFile::guardSignals ()
{
	static std::once_flag guarded;
	std::call_once (guarded, [] {
		// Threads started from now on inherit the blocked signals: only the waiting thread
		// takes them.
		const sigset_t set = guardedSignals ();
		::pthread_sigmask (SIG_BLOCK, &set, nullptr);
		std::thread (removeTemporariesOnSignal).detach ();
	});
}

PendingFile::~PendingFile ()
{
	if (descriptor >= 0)
		::close (descriptor);
	std::lock_guard<std::mutex> lock (registryLock);
	if (!committed)
	{
		::unlink (temp.c_str ());
		temporaries ().erase (temp);
	}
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
	std::lock_guard<std::mutex> lock (registryLock);
	if (::rename (temp.c_str (), target.c_str ()) != 0)
	{
		error = "cannot move the finished output to '" + target + "': " + std::strerror (errno);
		return false;
	}
	committed = true;
	temporaries ().erase (temp);
	return true;
}

} // namespace kvrender
