#include "plugcontroller.h"

#include "kvparameter.h"
#include "plugaboutcontroller.h"
#include "paramstate.h"
#include "plugparamids.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace Steinberg {
namespace Vst {

PlugController::~PlugController ()
{
	// The sub-controllers belong to their editors; only the list goes.
	aboutControllers.clear ();
	aboutControllers.shrink_to_fit ();
}

FUnknown* PlugController::createInstance (void* /*context*/)
{
	auto* controller = new (std::nothrow) PlugController;
	return controller ? static_cast<IEditController*> (controller) : nullptr;
}

tresult PLUGIN_API PlugController::initialize (FUnknown* context)
{
	// A second initialize adds nothing: the base refuses it when a host context is set,
	// and without one the parameters are there already.
	if (EditController::initialize (context) != kResultOk || parameters.getParameterCount () > 0)
		return kResultOk;
	try
	{
		addParameters ();
	}
	catch (const std::bad_alloc&)
	{
		// All or nothing: a host must not see a partial parameter list.
		parameters.removeAll ();
		return kOutOfMemory;
	}
	return kResultOk;
}

void PlugController::addParameters ()
{
	for (const ParamSpec& spec : kParamTable)
		parameters.addParameter (createParameter (spec));
}

tresult PLUGIN_API PlugController::setComponentState (IBStream* state)
{
	ParamState stored;
	const tresult result = stored.read (state);
	if (result != kResultOk)
		return result;

	setParamNormalized (kReleaseId, stored.release);
	setParamNormalized (kPeakCeilingId, stored.peakCeiling);
	setParamNormalized (kGainId, stored.gain);
	setParamNormalized (kSoftKneeId, static_cast<ParamValue> (stored.softKnee));
	setParamNormalized (kLookAheadId, stored.lookAhead ? 1.0 : 0.0);
	setParamNormalized (kBypassId, stored.bypass ? 1.0 : 0.0);
	setParamNormalized (kTruePeakId, stored.truePeak ? 1.0 : 0.0);
	return kResultOk;
}

tresult PLUGIN_API PlugController::getParameterInfo (int32 paramIndex, ParameterInfo& info)
{
	if (paramIndex < 0 || paramIndex >= parameters.getParameterCount ())
		return kInvalidArgument;
	return EditController::getParameterInfo (paramIndex, info);
}

tresult PLUGIN_API PlugController::setParamNormalized (ParamID tag, ParamValue value)
{
	// The base clamps into 0..1, which lets NaN through to the host and the editor (from a
	// damaged project through setComponentState, or from a host). The parameter keeps its
	// value instead.
	if (std::isnan (value))
		return kInvalidArgument;
	return EditController::setParamNormalized (tag, value);
}

IPlugView* PLUGIN_API PlugController::createView (FIDString name)
{
	if (!name || std::strcmp (name, ViewType::kEditor) != 0)
		return nullptr;
	setKnobMode (kLinearMode);
	try
	{
		return new VSTGUI::VST3Editor (this, "view", "plug.uidesc");
	}
	catch (const std::bad_alloc&)
	{
		return nullptr;
	}
}

VSTGUI::IController* PlugController::createSubController (VSTGUI::UTF8StringPtr name,
                                                          const VSTGUI::IUIDescription* /*description*/,
                                                          VSTGUI::VST3Editor* /*editor*/)
{
	if (!name || std::strcmp (name, "AboutController") != 0)
		return nullptr;
	auto* about = new (std::nothrow) AboutController (this, formatText);
	if (!about)
		return nullptr;
	try
	{
		aboutControllers.push_back (about);
	}
	catch (const std::bad_alloc&)
	{
		delete about;
		return nullptr;
	}
	// From here on the editor owns it, until the view that named it leaves the window.
	return about;
}

void PlugController::removeAboutController (AboutController* about)
{
	auto it = std::find (aboutControllers.begin (), aboutControllers.end (), about);
	if (it != aboutControllers.end ())
		aboutControllers.erase (it);
}

} // namespace Vst
} // namespace Steinberg
