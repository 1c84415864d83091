// Runs a program with arguments and collects its exit status, standard
// output and standard error (through files, so that nothing can block).
#pragma once

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testaudio {

struct ProgramResult
{
	int status {-1};
	std::string out;
	std::string err;
};

inline std::string shellQuote (const std::string& s)
{
	std::string q = "'";
	for (char c : s)
		q += c == '\'' ? std::string ("'\\''") : std::string (1, c);
	return q + "'";
}

inline std::string readAll (const std::string& path)
{
	std::string s;
	if (std::FILE* f = std::fopen (path.c_str (), "rb"))
	{
		char buf[4096];
		size_t n;
		while ((n = std::fread (buf, 1, sizeof (buf), f)) > 0)
			s.append (buf, n);
		std::fclose (f);
	}
	return s;
}

/** 'captureDir' holds the two capture files (outside the folder under test). */
inline ProgramResult runProgram (const std::string& program, const std::vector<std::string>& args,
                                 const std::string& captureDir, const std::string& env = "")
{
	std::string cmd = env.empty () ? "" : env + " ";
	cmd += shellQuote (program);
	for (const auto& a : args)
		cmd += " " + shellQuote (a);
	const std::string out = captureDir + "/stdout.txt";
	const std::string err = captureDir + "/stderr.txt";
	cmd += " </dev/null >" + shellQuote (out) + " 2>" + shellQuote (err);
	ProgramResult r;
	const int raw = std::system (cmd.c_str ());
	r.status = WIFEXITED (raw) ? WEXITSTATUS (raw) : -1;
	r.out = readAll (out);
	r.err = readAll (err);
	std::remove (out.c_str ());
	std::remove (err.c_str ());
	return r;
}

struct Interrupted
{
	bool caught {false}; // 'ready' held before the program ended
	int status {0};      // the wait status
};

/** Runs 'program' with 'args' (output discarded), sends it 'sig' as soon as 'ready' holds
    (polled every millisecond, for 20 s at most) and waits for it. 'shell' runs in the shell
    before the program (trap '' HUP: started as nohup starts it). */
inline Interrupted interruptWhen (const std::string& program, const std::vector<std::string>& args,
                                  const std::function<bool ()>& ready, int sig = SIGTERM,
                                  const std::string& shell = "")
{
	std::string cmd = shell + "exec " + shellQuote (program);
	for (const auto& a : args)
		cmd += " " + shellQuote (a);
	cmd += " >/dev/null 2>&1";
	Interrupted r;
	const pid_t pid = ::fork ();
	if (pid < 0)
		return r;
	if (pid == 0)
	{
		::execl ("/bin/sh", "sh", "-c", cmd.c_str (), static_cast<char*> (nullptr));
		::_exit (127);
	}
	for (int i = 0; i < 20000 && !r.caught; ++i)
	{
		r.caught = ready ();
		if (!r.caught)
			std::this_thread::sleep_for (std::chrono::milliseconds (1));
	}
	::kill (pid, sig);
	::waitpid (pid, &r.status, 0);
	return r;
}

} // namespace testaudio
