// The engine has its per-sample code for more than one instruction set and uses
// the widest that the processor has; tests that must see every version run under
// each with this scope.
#pragma once

#include "limiterengine.h"

#include <ostream>
#include <string>
#include <vector>

namespace kvtest {

using InstructionSet = kv::LimiterEngine::InstructionSet;

/** Engines initialized while the scope lives use the given set (or the widest there is,
    if that is narrower); afterwards the widest again. */
class InstructionSetScope
{
public:
	explicit InstructionSetScope (InstructionSet set) { kv::LimiterEngine::setInstructionSet (set); }
	~InstructionSetScope () { kv::LimiterEngine::setInstructionSet (InstructionSet::avx); }
	InstructionSetScope (const InstructionSetScope&) = delete;
	InstructionSetScope& operator= (const InstructionSetScope&) = delete;
};

/** The sets this processor runs, narrowest first. */
inline std::vector<InstructionSet> runnableInstructionSets ()
{
	std::vector<InstructionSet> sets {InstructionSet::sse2};
	if (kv::LimiterEngine::widestInstructionSet () == InstructionSet::avx)
		sets.push_back (InstructionSet::avx);
	return sets;
}

inline std::string nameOf (InstructionSet set) { return set == InstructionSet::avx ? "avx" : "sse2"; }

} // namespace kvtest

namespace kv {
/** For test names and messages. */
inline void PrintTo (LimiterEngine::InstructionSet set, std::ostream* os) { *os << kvtest::nameOf (set); }
} // namespace kv
