// Small helpers that the X11 windows share.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace VSTGUI {
namespace X11 {

struct FreeDeleter
{
	void operator() (void* p) const { std::free (p); }
};
/** A reply (or error) of the X server, freed with free () as xcb wants. */
template <class T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

/** The visual, and the depth of its pixels if asked. */
inline xcb_visualtype_t* findVisual (xcb_connection_t* c, xcb_visualid_t id, uint8_t* depth = nullptr)
{
	for (auto screens = xcb_setup_roots_iterator (xcb_get_setup (c)); screens.rem;
	     xcb_screen_next (&screens))
	{
		for (auto depths = xcb_screen_allowed_depths_iterator (screens.data); depths.rem;
		     xcb_depth_next (&depths))
		{
			for (auto visuals = xcb_depth_visuals_iterator (depths.data); visuals.rem;
			     xcb_visualtype_next (&visuals))
			{
				if (visuals.data->visual_id == id)
				{
					if (depth)
						*depth = depths.data->depth;
					return visuals.data;
				}
			}
		}
	}
	return nullptr;
}

/** The screen whose root window is root. */
inline xcb_screen_t* findScreen (xcb_connection_t* c, xcb_window_t root)
{
	for (auto screens = xcb_setup_roots_iterator (xcb_get_setup (c)); screens.rem;
	     xcb_screen_next (&screens))
	{
		if (screens.data->root == root)
			return screens.data;
	}
	return nullptr;
}

inline xcb_atom_t internAtom (xcb_connection_t* c, const char* name)
{
	XcbReply<xcb_intern_atom_reply_t> atom (xcb_intern_atom_reply (
	    c, xcb_intern_atom (c, 0, static_cast<uint16_t> (std::strlen (name)), name), nullptr));
	return atom ? atom->atom : static_cast<xcb_atom_t> (XCB_ATOM_NONE);
}

} // namespace X11
} // namespace VSTGUI
