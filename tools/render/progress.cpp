#include "progress.h"

#include <algorithm>
#include <unistd.h>

namespace kvrender {

namespace {
constexpr int kBarWidth = 40;
}

Progress::Progress (bool enabled, std::int64_t totalFrames, double sampleRate, std::FILE* stream)
: out (stream), shown (enabled && totalFrames > 0 && ::isatty (::fileno (stream))), total (totalFrames),
  rate (sampleRate)
{
}

Progress::~Progress () { finish (); }

void Progress::update (std::int64_t done)
{
	if (!shown)
		return;
	done = std::clamp<std::int64_t> (done, 0, total);
	const int permille = static_cast<int> (done * 1000 / total);
	if (permille == lastPermille)
		return;
	lastPermille = permille;
	char bar[kBarWidth + 1];
	const int filled = permille * kBarWidth / 1000;
	for (int i = 0; i < kBarWidth; ++i)
		bar[i] = i < filled ? '#' : '-';
	bar[kBarWidth] = '\0';
	std::fprintf (out, "\r[%s] %5.1f %%  %.1f of %.1f s", bar, permille / 10.0, done / rate, total / rate);
	std::fflush (out);
	drawn = true;
}

void Progress::finish ()
{
	if (!drawn)
		return;
	std::fprintf (out, "\r\033[K");
	std::fflush (out);
	drawn = false;
}

} // namespace kvrender
