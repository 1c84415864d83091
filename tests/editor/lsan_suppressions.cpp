// Leak checking in sanitizer builds: the system's font library keeps what it builds while it
// reads its configuration until the process ends; that is not the editor's to free.
extern "C" __attribute__ ((visibility ("default"))) const char* __lsan_default_suppressions ()
{
	return "leak:libfontconfig.so\n";
}
