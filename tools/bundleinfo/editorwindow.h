// The host's side of an editor window, for drawing snapshots: a parent window of the
// platform's window system, the view attached to it, the events run, and the pixels read
// back. The platform pieces come from the editor tests' window host (tests/editor), which
// does the same.
#pragma once

#include "image.h"

#include "pluginterfaces/gui/iplugview.h"

#include <chrono>
#include <memory>
#include <string>

namespace kvbundle {

class EditorWindow
{
public:
	/** The window system: on Linux an X server of the program's own (Xvfb), on Windows the
	    desktop. Null, with 'error' set, when there is none. */
	static std::unique_ptr<EditorWindow> create (std::string& error);
	virtual ~EditorWindow () = default;

	/** A new parent window of the given size with the view attached to it. */
	bool attach (Steinberg::IPlugView* view, int width, int height, std::string& error);
	/** The view removed and its parent window gone. */
	void detach ();
	/** Lets the editor draw (events, timers) for a while. */
	virtual void run (std::chrono::milliseconds duration) = 0;
	/** The parent window's pixels, the editor's included. */
	virtual KVTest::Image capture () = 0;

protected:
	/** The platform's parent window for the view, or null (with 'error' set). */
	virtual void* openParent (int width, int height, std::string& error) = 0;
	virtual void closeParent () = 0;
	virtual Steinberg::FIDString platformType () const = 0;
	/** What the host gives the view as its plug frame (the run loop on Linux); may be null. */
	virtual Steinberg::IPlugFrame* plugFrame () { return nullptr; }

private:
	Steinberg::IPlugView* view {nullptr};
};

} // namespace kvbundle
