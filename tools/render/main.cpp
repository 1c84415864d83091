// kv-tarvic-render: renders audio files through the kv Tarvic VST 3 bundle.
#include "app.h"
#include "vst3effect.h"

int main (int argc, char** argv)
{
	std::vector<std::string> args (argv + 1, argv + argc);
	return kvrender::run (
		args, [] (const std::string& bundle, std::string& error) -> std::unique_ptr<kvrender::Effect> {
			return kvrender::Vst3Effect::load (bundle, error);
		},
		stdout, stderr);
}
