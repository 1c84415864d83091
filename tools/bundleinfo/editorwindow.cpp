/*
 * Attaches a plug-in view to a new parent window and detaches it again, with the platform steps
 * left to the subclass hooks; the view pointer marks whether a view is attached.
 */
#include "editorwindow.h"

namespace kvbundle {

using namespace Steinberg;

bool EditorWindow::attach (IPlugView* v, int width, int height, std::string& error)
{
	// Any view attached earlier is removed and its window closed first, so at most one parent
	// window exists.
	detach ();
	void* parent = openParent (width, height, error);
	if (!parent)
		return false;
	view = v;
	view->setFrame (plugFrame ());
	if (view->attached (parent, platformType ()) != kResultOk)
	{
		error = std::string ("the editor refused its parent window (") + platformType () + ")";
		detach ();
		return false;
	}
	return true;
}

void EditorWindow::detach ()
{
	if (view)
	{
		view->removed ();
		view->setFrame (nullptr);
		view = nullptr;
	}
	closeParent ();
}

} // namespace kvbundle
