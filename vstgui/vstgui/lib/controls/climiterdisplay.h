// Display-only views of what a limiter reports: the gain-reduction meter and its held
// readout. Both read the same tags (input and output level, gain, ceiling, bypass; the UI
// description names them) and work out the reduction at the frame's redraw rate, when the
// values that arrived together are all in.
#pragma once

#include "../ccolor.h"
#include "../cfont.h"
#include "../cview.h"
#include "imultitagview.h"
#include "limiterreading.h"

#include <array>
#include <deque>
#include <string>

namespace VSTGUI {

class CLimiterDisplay : public CView, public IMultiTagView
{
public:
	enum Input : int32_t
	{
		kInputLevel,
		kOutputLevel,
		kGain,
		kCeiling,
		kBypass,
		kNumInputs
	};
	/** The attribute that names an input's tag in a UI description ("input-level-tag", ...). */
	static const char* tagAttributeName (Input input);

	explicit CLimiterDisplay (const CRect& size);

	void setInputTag (Input input, int32_t tag);
	/** What the level tags' values 0 and 1 stand for in dB; likewise the gain and ceiling. */
	void setLevelRange (const DbRange& r) { levelRange = r; }
	void setGainRange (const DbRange& r) { gainRange = r; }
	void setCeilingRange (const DbRange& r) { ceilingRange = r; }

	/** The values as they stand now, in dB. */
	LimiterReading getReading () const;

	/** Time goes on (seconds on a steady clock): what changes with time changes here. The
	    frame's idle calls come here with the steady clock's time. */
	virtual void update (double now) = 0;
	static double clockSeconds ();

	// IMultiTagView
	int32_t getNumTagInputs () const override { return kNumInputs; }
	int32_t getTagOfInput (int32_t input) const override;
	void setTagValue (int32_t input, float value) override;

	// CView
	void onIdle () override { update (clockSeconds ()); }

protected:
	/** Whether a level arrived since the last call: levels come while the host's audio runs. */
	bool takeLevelArrival () { return std::exchange (levelArrived, false); }
	/** y (local coordinates) moved to the nearest edge of a device pixel, so that edges stay
	    sharp at every zoom. */
	CCoord snapY (CCoord y, double scale) const;
	CCoord snapX (CCoord x, double scale) const;
	CPoint frameOrigin () const;

private:
	std::array<int32_t, kNumInputs> tags;
	std::array<float, kNumInputs> values {};
	DbRange levelRange;
	DbRange gainRange;
	DbRange ceilingRange;
	bool levelArrived {false};
};

/** A bar of segments that grows from the top with the gain reduction, 0 dB at the top and the
    range's end at the bottom. Redrawn only when the number of lit segments changes. */
class CGainReductionMeter : public CLimiterDisplay
{
public:
	explicit CGainReductionMeter (const CRect& size);

	/** dB at the bottom of the bar. */
	void setRange (double dB);
	double getRange () const { return rangeDb; }
	void setNbLed (int32_t n);
	int32_t getNbLed () const { return nbLed; }
	void setOnColor (const CColor& c) { onColor = c; setDirty (); }
	void setOffColor (const CColor& c) { offColor = c; setDirty (); }
	const CColor& getOnColor () const { return onColor; }
	const CColor& getOffColor () const { return offColor; }

	int32_t getLitSegments () const { return lit; }
	/** The reduction that the bar shows, in dB (what its lit segments stand for). */
	double getShownReduction () const { return lit * rangeDb / nbLed; }

	void update (double now) override;
	void draw (CDrawContext* context) override;

private:
	double rangeDb {20.};
	int32_t nbLed {40};
	int32_t lit {0};
	CColor onColor {255, 176, 32};
	CColor offColor {36, 25, 5};
};

/** The largest reduction of the last few seconds as text ("-6.0 dB"). It holds a value for the
    hold time, then shows the current one; a click starts it again from the current one.
    A reduction counts once it has lasted kSustain: at an onset the input meter rises a few
    milliseconds before the output meter (the limiter delays its output), which reads for a
    moment as a reduction that no one made. */
class CGainReductionReadout : public CLimiterDisplay
{
public:
	static constexpr double kSustain = 0.06;

	explicit CGainReductionReadout (const CRect& size);

	void setHoldTime (double seconds) { holdSeconds = seconds; }
	double getHoldTime () const { return holdSeconds; }
	void setFont (CFontRef f);
	void setFontColor (const CColor& c);

	double getHeldReduction () const { return held; }
	/** The text that it shows. */
	std::string getText () const;
	/** Starts holding again from the current reduction. */
	void reset ();

	void update (double now) override;
	void draw (CDrawContext* context) override;
	CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;

private:
	void show (double reduction);
	/** The smallest reduction of the last kSustain seconds (the readings taken as steps). */
	double sustained (double now, double current);

	struct Sample
	{
		double time, reduction;
	};
	std::deque<Sample> recent;
	double holdSeconds {3.};
	double held {0.};
	double heldSince {0.};
	double lastUpdate {0.};
	std::string text;
	SharedPointer<CFontDesc> font;
	CColor fontColor {kWhiteCColor};
};

} // namespace VSTGUI
