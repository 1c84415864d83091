// The built renderer run as a user runs it, with the built bundle, in a
// scratch folder of its own.
#pragma once

#include "audiotestfiles.h"
#include "minijson.h"
#include "programrunner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testaudio {

inline const std::string kProgram = KV_RENDER_PROGRAM;

class RenderTest : public ::testing::Test
{
protected:
	ScratchDir dir;
	ScratchDir captures;

	/** 'env': assignments put before the command ("HOME=/x"). */
	ProgramResult run (std::vector<std::string> args, const std::string& env = "")
	{
		args.insert (args.begin (), {"--plugin", KV_BUNDLE_PATH});
		return runProgram (kProgram, args, captures.folder (), env);
	}
	/** Renders with --json and parses the report (failing the test when either fails). */
	minijson::Value render (std::vector<std::string> args, const std::string& env = "")
	{
		args.insert (args.begin (), "--json");
		const auto r = run (args, env);
		EXPECT_EQ (r.status, 0) << r.err;
		try
		{
			return minijson::parse (r.out);
		}
		catch (const std::exception& e)
		{
			ADD_FAILURE () << e.what () << "\n" << r.out;
			return {};
		}
	}
	Audio load (const std::string& name)
	{
		Audio a;
		EXPECT_TRUE (readFile (dir.path (name), a)) << name;
		return a;
	}
	std::string put (const std::string& name, const Audio& a)
	{
		EXPECT_TRUE (writeFile (dir.path (name), a));
		return dir.path (name);
	}
};

} // namespace testaudio
