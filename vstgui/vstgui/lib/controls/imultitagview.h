#pragma once

#include <cstdint>

namespace VSTGUI {

/** A display-only view that shows the values of several tags together, where a control shows
    one value of its own. The UI description names its tags; the editor's binding hands it
    every normalized value (0 to 1) that those tags receive, as it does to bound controls. */
class IMultiTagView
{
public:
	virtual ~IMultiTagView () = default;
	virtual int32_t getNumTagInputs () const = 0;
	/** The tag of an input; -1 when the description names none. */
	virtual int32_t getTagOfInput (int32_t input) const = 0;
	virtual void setTagValue (int32_t input, float value) = 0;
};

} // namespace VSTGUI
