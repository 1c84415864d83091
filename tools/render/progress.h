// A one-line progress bar on standard error, drawn only when standard error
// is a terminal and redrawn only when the shown percentage moves.
#pragma once

#include <cstdint>
#include <cstdio>

namespace kvrender {

class Progress
{
public:
	/** 'enabled' false or a stream that is not a terminal: draws nothing. */
	Progress (bool enabled, std::int64_t total, double sampleRate, std::FILE* stream = stderr);
	~Progress ();

	void update (std::int64_t done);
	/** Clears the line. */
	void finish ();

	bool isShown () const { return shown; }

private:
	std::FILE* out;
	bool shown;
	std::int64_t total;
	double rate;
	int lastPermille {-1};
	bool drawn {false};
};

} // namespace kvrender
