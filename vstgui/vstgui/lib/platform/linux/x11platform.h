// What the X11 back end needs from its host: a run loop that watches file descriptors and
// runs timers. The editor binding adapts the host's run loop to this.
#pragma once

#include "../iplatformframe.h"

#include <cstdint>

namespace VSTGUI {
namespace X11 {

class IEventHandler
{
public:
	virtual ~IEventHandler () = default;
	/** The watched file descriptor is readable. */
	virtual void onEvent () = 0;
};

class ITimerHandler
{
public:
	virtual ~ITimerHandler () = default;
	virtual void onTimer () = 0;
};

class IRunLoop : public CBaseObject
{
public:
	virtual bool registerEventHandler (int fd, IEventHandler* handler) = 0;
	virtual bool unregisterEventHandler (IEventHandler* handler) = 0;
	virtual bool registerTimer (uint64_t intervalMs, ITimerHandler* handler) = 0;
	virtual bool unregisterTimer (ITimerHandler* handler) = 0;
};

/** The configuration that CFrame::open needs on X11. */
struct FrameConfig : IPlatformFrameConfig
{
	SharedPointer<IRunLoop> runLoop;
};

using VSTGUI::kRedrawIntervalMs;

} // namespace X11
} // namespace VSTGUI
