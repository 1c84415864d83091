// What the editor costs while the meters move: the built bundle (and, with --baseline, another
// build of it, e.g. the one before a change) loaded as a host loads it, its processor running a
// 2 Hz tremolo in real time, the values it reports handed to the controller as hosts do, the
// editor open in a window of an X server of the program's own (Xvfb).
//
// For each bundle and content scale (100 % and 200 %) it prints:
//  - the processor time of this process (the host) over N seconds with the editor open, and
//    with it closed; the difference is the editor's cost, in % of one core;
//  - the X server's processor time over the same N seconds;
//  - the editor's time per redraw tick (the plug-in's timer callbacks) while the meters move,
//    and while only the level history steps (values arrive, the meters stand still);
//  - the time of a whole redraw (the longest callback after the window opens);
//  - the bytes that the editor's connection sends to the X server per second, counted by a
//    relay between the two (the server runs without MIT-SHM then, so every pixel passes the
//    socket).
// Rounds take turns between the bundles (what else the machine does then falls on both) and
// the table gives each figure's median. A benchmark, not a test: the figures depend on the
// machine and on what else runs on it.
#include "audiofeed.h"
#include "plugframe.h"
#include "x11support.h"

#include "kvhost/kvhost.h"
#include "plugparamids.h"

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

double seconds (std::chrono::nanoseconds d) { return std::chrono::duration<double> (d).count (); }

double processSeconds ()
{
	rusage u {};
	::getrusage (RUSAGE_SELF, &u);
	return static_cast<double> (u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
	       static_cast<double> (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

/** User and system time of another process, from /proc. */
double otherProcessSeconds (int pid)
{
	std::ifstream in ("/proc/" + std::to_string (pid) + "/stat");
	std::string text;
	std::getline (in, text);
	const auto close = text.rfind (')');
	if (close == std::string::npos)
		return 0.;
	std::vector<std::string> fields;
	std::string field;
	for (size_t i = close + 2; i <= text.size (); ++i)
	{
		if (i == text.size () || text[i] == ' ')
		{
			fields.push_back (field);
			field.clear ();
		}
		else
			field += text[i];
	}
	// Fields after the name start with the state (field 3): utime and stime are 14 and 15.
	if (fields.size () < 13)
		return 0.;
	const double ticks = static_cast<double> (::sysconf (_SC_CLK_TCK));
	return (std::stod (fields[11]) + std::stod (fields[12])) / ticks;
}

//------------------------------------------------------------------------
/** A relay in a process of its own between X clients and the server, counting the bytes that
    pass in each direction. It listens as a display number of its own. */
class ByteCountingRelay
{
public:
	~ByteCountingRelay () { stop (); }

	bool start (int serverDisplay, std::string& error)
	{
		counters = static_cast<std::atomic<uint64_t>*> (
		    ::mmap (nullptr, 2 * sizeof (std::atomic<uint64_t>), PROT_READ | PROT_WRITE,
		            MAP_SHARED | MAP_ANONYMOUS, -1, 0));
		if (counters == MAP_FAILED)
		{
			counters = nullptr;
			error = "mmap failed";
			return false;
		}
		new (&counters[0]) std::atomic<uint64_t> (0);
		new (&counters[1]) std::atomic<uint64_t> (0);
		const int listener = listenOnFreeDisplay ();
		if (listener < 0)
		{
			error = "no free display number for the relay";
			return false;
		}
		const std::string serverPath = "/tmp/.X11-unix/X" + std::to_string (serverDisplay);
		pid = ::fork ();
		if (pid == 0)
		{
			relay (listener, serverPath);
			::_exit (0);
		}
		::close (listener);
		return pid > 0;
	}

	void stop ()
	{
		if (pid > 0)
		{
			::kill (pid, SIGTERM);
			::waitpid (pid, nullptr, 0);
			pid = -1;
		}
		if (!socketPath.empty ())
			::unlink (socketPath.data ());
		if (!lockPath.empty ())
			::unlink (lockPath.data ());
		socketPath.clear ();
		lockPath.clear ();
	}

	std::string displayName () const { return ":" + std::to_string (display); }
	uint64_t toServer () const { return counters ? counters[0].load () : 0; }
	uint64_t toClient () const { return counters ? counters[1].load () : 0; }

private:
	int listenOnFreeDisplay ()
	{
		for (int n = 300; n < 400; ++n)
		{
			const std::string lock = "/tmp/.X" + std::to_string (n) + "-lock";
			const std::string path = "/tmp/.X11-unix/X" + std::to_string (n);
			const int fd = ::open (lock.data (), O_CREAT | O_EXCL | O_WRONLY, 0644);
			if (fd < 0)
				continue;
			::close (fd);
			if (::access (path.data (), F_OK) == 0)
			{
				::unlink (lock.data ());
				continue;
			}
			const int s = ::socket (AF_UNIX, SOCK_STREAM, 0);
			sockaddr_un address {};
			address.sun_family = AF_UNIX;
			std::snprintf (address.sun_path, sizeof (address.sun_path), "%s", path.data ());
			if (::bind (s, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0 || ::listen (s, 8) != 0)
			{
				::close (s);
				::unlink (lock.data ());
				continue;
			}
			display = n;
			lockPath = lock;
			socketPath = path;
			return s;
		}
		return -1;
	}

	static int connectTo (const std::string& path)
	{
		const int s = ::socket (AF_UNIX, SOCK_STREAM, 0);
		sockaddr_un address {};
		address.sun_family = AF_UNIX;
		std::snprintf (address.sun_path, sizeof (address.sun_path), "%s", path.data ());
		if (::connect (s, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
		{
			::close (s);
			return -1;
		}
		return s;
	}

	void relay (int listener, const std::string& serverPath)
	{
		struct Pair
		{
			int client, server;
		};
		std::vector<Pair> pairs;
		std::vector<char> buffer (1 << 16);
		for (;;)
		{
			std::vector<pollfd> fds {{listener, POLLIN, 0}};
			for (auto& p : pairs)
			{
				fds.push_back ({p.client, POLLIN, 0});
				fds.push_back ({p.server, POLLIN, 0});
			}
			if (::poll (fds.data (), fds.size (), -1) < 0)
				continue;
			std::vector<Pair> open;
			if (fds[0].revents & POLLIN)
			{
				const int client = ::accept (listener, nullptr, nullptr);
				const int server = client >= 0 ? connectTo (serverPath) : -1;
				if (server >= 0)
					open.push_back ({client, server});
				else if (client >= 0)
					::close (client);
			}
			for (size_t i = 0; i < pairs.size (); ++i)
			{
				bool alive = true;
				for (int side = 0; side < 2 && alive; ++side)
				{
					const pollfd& p = fds[1 + 2 * i + static_cast<size_t> (side)];
					if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
						continue;
					const int from = side == 0 ? pairs[i].client : pairs[i].server;
					const int to = side == 0 ? pairs[i].server : pairs[i].client;
					const ssize_t n = ::read (from, buffer.data (), buffer.size ());
					if (n <= 0)
					{
						alive = false;
						break;
					}
					for (ssize_t done = 0; done < n;)
					{
						const ssize_t w = ::write (to, buffer.data () + done, static_cast<size_t> (n - done));
						if (w <= 0)
						{
							alive = false;
							break;
						}
						done += w;
					}
					counters[side] += static_cast<uint64_t> (n);
				}
				if (alive)
					open.push_back (pairs[i]);
				else
				{
					::close (pairs[i].client);
					::close (pairs[i].server);
				}
			}
			pairs = std::move (open);
		}
	}

	std::atomic<uint64_t>* counters {nullptr};
	int pid {-1};
	int display {-1};
	std::string socketPath;
	std::string lockPath;
};

//------------------------------------------------------------------------
/** The plug-in's callbacks on the run loop, apart from the feed's own timer. */
struct CallbackTimes
{
	int64_t ticks {0};
	std::chrono::nanoseconds tickCpu {0};
	std::chrono::nanoseconds eventCpu {0};
	std::chrono::nanoseconds longestCpu {0};

	void add (bool timer, std::chrono::nanoseconds cpu)
	{
		if (timer)
		{
			++ticks;
			tickCpu += cpu;
		}
		else
			eventCpu += cpu;
		longestCpu = std::max (longestCpu, cpu);
	}
	double microsecondsPerTick () const { return ticks ? seconds (tickCpu + eventCpu) * 1e6 / ticks : 0.; }
};

struct Figures
{
	double closedCore {0.};     // share of one core, editor closed
	double openCore {0.};       // editor open, meters moving
	double serverClosed {0.};   // the X server's share, editor closed
	double serverOpen {0.};
	double tickMovingUs {0.};   // per redraw tick, meters moving
	double tickHistoryUs {0.};  // per redraw tick, only the history stepping
	double wholeRedrawMs {0.};
	double bytesPerSecond {0.};
};

class Bench
{
public:
	Bench (int measureSeconds) : measure (measureSeconds) {}

	bool run (const std::string& bundle, double scale, Figures& f, std::string& error)
	{
		if (!server.start (error))
			return false;
		display = std::make_unique<KVTest::X11Display> ();
		if (!display->ok ())
		{
			error = "no connection to Xvfb";
			return false;
		}
		if (!load (bundle, error))
			return false;

		feed->start (frame);
		frame->runFor (1s);
		measureLoad (f.closedCore, f.serverClosed, nullptr);

		if (!open (scale, error))
			return false;
		frame->runFor (1s);
		CallbackTimes moving;
		measureLoad (f.openCore, f.serverOpen, &moving);
		f.tickMovingUs = moving.microsecondsPerTick ();

		// Values keep arriving but stay within one meter segment: only the history moves.
		feed->stop ();
		frame->runFor (300ms);
		CallbackTimes stepping;
		observe (&stepping);
		const auto until = Clock::now () + std::chrono::seconds (std::max (2, measure / 2));
		for (int i = 0; Clock::now () < until; ++i)
		{
			const double wiggle = (i & 1) ? 0.0001 : 0.;
			plugin->controller ()->setParamNormalized (kVuInId, 0.9 + wiggle);
			plugin->controller ()->setParamNormalized (kVuOutId, 0.8 + wiggle);
			frame->runFor (10ms);
		}
		observe (nullptr);
		f.tickHistoryUs = stepping.microsecondsPerTick ();
		close ();

		// A whole redraw: the longest callback after the window opens, the median of a few.
		std::vector<double> whole;
		for (int i = 0; i < 9; ++i)
		{
			CallbackTimes first;
			observe (&first);
			if (!open (scale, error))
				return false;
			frame->runFor (400ms);
			observe (nullptr);
			close ();
			whole.push_back (seconds (first.longestCpu) * 1e3);
		}
		std::sort (whole.begin (), whole.end ());
		f.wholeRedrawMs = whole[whole.size () / 2];
		unload ();
		display.reset ();
		server.stop ();

		// The bytes, through the relay, from a server without shared memory.
		if (!server.start (error, {"-extension", "MIT-SHM"}))
			return false;
		display = std::make_unique<KVTest::X11Display> ();
		ByteCountingRelay relay;
		if (!display->ok () || !relay.start (server.display (), error))
			return false;
		const std::string serverName = ":" + std::to_string (server.display ());
		if (!load (bundle, error))
			return false;
		feed->start (frame);
		::setenv ("DISPLAY", relay.displayName ().data (), 1); // the editor's connection
		const bool opened = open (scale, error);
		::setenv ("DISPLAY", serverName.data (), 1);
		if (!opened)
			return false;
		frame->runFor (1s);
		const uint64_t before = relay.toServer ();
		const auto start = Clock::now ();
		frame->runFor (std::chrono::seconds (measure));
		f.bytesPerSecond = static_cast<double> (relay.toServer () - before) / seconds (Clock::now () - start);
		close ();
		unload ();
		relay.stop ();
		display.reset ();
		server.stop ();
		return true;
	}

private:
	bool load (const std::string& bundle, std::string& error)
	{
		module = kvhost::Module::open (bundle, error);
		if (!module)
			return false;
		handler = new kvhost::ComponentHandler;
		kvhost::PluginOptions options;
		options.componentHandler = handler;
		plugin = kvhost::PluginInstance::create (module, error, options);
		if (!plugin || !plugin->controller ())
		{
			error = plugin ? "no controller" : error;
			return false;
		}
		frame = owned (new KVTest::TestPlugFrame);
		feed = std::make_unique<KVTest::AudioFeed> (*plugin);
		if (!feed->ok ())
		{
			error = "the processor cannot be set up";
			return false;
		}
		// A tremolo at full scale against the -6 dB ceiling: up to 6 dB of reduction.
		feed->setSignal (KVTest::AudioFeed::tremolo (1.0));
		return true;
	}

	void unload ()
	{
		feed.reset ();
		frame = nullptr;
		plugin.reset ();
		if (handler)
			handler->release ();
		handler = nullptr;
		module.reset ();
	}

	bool open (double scale, std::string& error)
	{
		view = owned (plugin->controller ()->createView ("editor"));
		if (!view)
		{
			error = "no editor";
			return false;
		}
		if (scale != 1.)
		{
			FUnknownPtr<IPlugViewContentScaleSupport> scaling (view);
			if (!scaling || scaling->setContentScaleFactor (static_cast<float> (scale)) != kResultTrue)
			{
				error = "no content scale";
				return false;
			}
		}
		ViewRect size;
		view->getSize (&size);
		view->setFrame (frame);
		parent = display->createWindow (0, 0, size.getWidth (), size.getHeight ());
		if (view->attached (reinterpret_cast<void*> (static_cast<uintptr_t> (parent)),
		                    kPlatformTypeX11EmbedWindowID) != kResultOk)
		{
			error = "the editor does not open";
			return false;
		}
		return true;
	}

	void close ()
	{
		if (view)
		{
			view->removed ();
			view->setFrame (nullptr);
			view = nullptr;
		}
		if (parent)
			display->destroyWindow (parent);
		parent = 0;
	}

	void observe (CallbackTimes* times)
	{
		if (!times)
		{
			frame->setObserver (nullptr);
			return;
		}
		const void* own = feed->timer ();
		frame->setObserver ([times, own] (const void* h, bool timer, std::chrono::nanoseconds cpu,
		                                  std::chrono::nanoseconds) {
			if (h != own)
				times->add (timer, cpu);
		});
	}

	/** This process's and the server's share of one core over the measuring time. */
	void measureLoad (double& core, double& serverCore, CallbackTimes* times)
	{
		observe (times);
		const double process0 = processSeconds ();
		const double server0 = otherProcessSeconds (server.processId ());
		const auto start = Clock::now ();
		frame->runFor (std::chrono::seconds (measure));
		const double wall = seconds (Clock::now () - start);
		core = (processSeconds () - process0) / wall;
		serverCore = (otherProcessSeconds (server.processId ()) - server0) / wall;
		observe (nullptr);
	}

	int measure;
	KVTest::XvfbServer server;
	std::unique_ptr<KVTest::X11Display> display;
	std::shared_ptr<kvhost::Module> module;
	kvhost::ComponentHandler* handler {nullptr};
	std::unique_ptr<kvhost::PluginInstance> plugin;
	IPtr<KVTest::TestPlugFrame> frame;
	std::unique_ptr<KVTest::AudioFeed> feed;
	IPtr<IPlugView> view;
	xcb_window_t parent {0};
};

void printTable (const std::vector<std::pair<std::string, Figures>>& rows)
{
	std::printf ("\n%-26s %9s %9s %9s %9s %9s %10s %10s %12s\n", "bundle, scale", "editor %",
	             "host %", "X %", "tick us", "hist. us", "redraw ms", "X extra %", "bytes/s");
	for (auto& [name, f] : rows)
	{
		std::printf ("%-26s %9.2f %9.2f %9.2f %9.0f %9.0f %10.2f %10.2f %12.0f\n", name.data (),
		             (f.openCore - f.closedCore) * 100., f.openCore * 100., f.serverOpen * 100.,
		             f.tickMovingUs, f.tickHistoryUs, f.wholeRedrawMs, (f.serverOpen - f.serverClosed) * 100.,
		             f.bytesPerSecond);
	}
	std::printf ("\neditor %%: this process's processor time with the editor open (meters moving) minus\n"
	             "with it closed, in %% of one core; host %%: with it open; X %%: the X server with it open;\n"
	             "X extra %%: the server's share with the editor open minus closed; tick us: processor time\n"
	             "of the plug-in's callbacks per redraw tick, meters moving; hist. us: the same while only\n"
	             "the level history steps; redraw ms: a whole redraw of the window; bytes/s: sent by the\n"
	             "editor's connection to the X server (counted by a relay, MIT-SHM off).\n");
}

/** Each figure's median over the rounds. */
Figures median (std::vector<Figures> runs)
{
	Figures m;
	auto mid = [&] (double Figures::*field) {
		std::vector<double> v;
		for (auto& r : runs)
			v.push_back (r.*field);
		std::sort (v.begin (), v.end ());
		m.*field = v[v.size () / 2];
	};
	for (auto field : {&Figures::closedCore, &Figures::openCore, &Figures::serverClosed, &Figures::serverOpen,
	                   &Figures::tickMovingUs, &Figures::tickHistoryUs, &Figures::wholeRedrawMs,
	                   &Figures::bytesPerSecond})
		mid (field);
	// The editor's share from the same rounds' pairs, not from two separate medians.
	std::vector<double> editor;
	for (auto& r : runs)
		editor.push_back (r.openCore - r.closedCore);
	std::sort (editor.begin (), editor.end ());
	m.openCore = m.closedCore + editor[editor.size () / 2];
	return m;
}

} // namespace

int main (int argc, char** argv)
{
	std::string bundle = KV_BUNDLE_PATH;
	std::string baseline;
	int measure = 10;
	int rounds = 3;
	std::vector<double> scales {1., 2.};
	for (int i = 1; i < argc; ++i)
	{
		const std::string a = argv[i];
		if (a == "--baseline" && i + 1 < argc)
			baseline = argv[++i];
		else if (a == "--scale" && i + 1 < argc)
			scales = {std::max (0.5, std::atof (argv[++i]))};
		else if (a == "--seconds" && i + 1 < argc)
			measure = std::max (2, std::atoi (argv[++i]));
		else if (a == "--rounds" && i + 1 < argc)
			rounds = std::max (1, std::atoi (argv[++i]));
		else if (!a.empty () && a[0] != '-')
			bundle = a;
		else
		{
			std::fprintf (stderr, "usage: %s [--baseline BUNDLE] [--seconds N] [--rounds N] [--scale S] [BUNDLE]\n",
			              argv[0]);
			return 2;
		}
	}
	std::vector<std::pair<std::string, std::string>> bundles;
	if (!baseline.empty ())
		bundles.push_back ({"baseline", baseline});
	bundles.push_back ({"this build", bundle});

	// Rounds take turns between the bundles, so that what else the machine does falls on both.
	std::map<std::pair<size_t, double>, std::vector<Figures>> runs;
	for (int round = 0; round < rounds; ++round)
		for (double scale : scales)
			for (size_t b = 0; b < bundles.size (); ++b)
			{
				std::fprintf (stderr, "round %d of %d: %s at %d %% ...\n", round + 1, rounds, bundles[b].first.data (),
				              static_cast<int> (scale * 100));
				Figures f;
				std::string error;
				Bench bench (measure);
				if (!bench.run (bundles[b].second, scale, f, error))
				{
					std::fprintf (stderr, "%s: %s\n", bundles[b].second.data (), error.data ());
					return 1;
				}
				runs[{b, scale}].push_back (f);
			}

	std::vector<std::pair<std::string, Figures>> rows;
	for (size_t b = 0; b < bundles.size (); ++b)
		for (double scale : scales)
		{
			char name[64];
			std::snprintf (name, sizeof (name), "%s, %d %%", bundles[b].first.data (), static_cast<int> (scale * 100));
			rows.push_back ({name, median (runs[{b, scale}])});
		}
	std::printf ("medians of %d rounds of %d s each\n", rounds, measure);
	printTable (rows);
	return 0;
}
