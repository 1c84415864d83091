// Class identifiers. Hosts store them in projects: never change them.
#pragma once

#include "pluginterfaces/base/funknown.h"

namespace Steinberg {
namespace Vst {

static const FUID PlugProcessorUID (0x72A7DA3A, 0x014844A8, 0x92094317, 0xBEC17ADE);
static const FUID PlugControllerUID (0xCFD4E3C9, 0x625645CE, 0xB2681D69, 0xA44DA9CE);

} // namespace Vst
} // namespace Steinberg
