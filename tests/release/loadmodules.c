/* Loads LV2 modules as a host does (dlopen, then their entry point) and prints the URIs
   that their descriptors give: lv2_descriptor for a plug-in module, lv2ui_descriptor for a
   UI module. Exit 1 when a module does not load or has neither entry point, or gives no
   descriptor.

       loadmodules MODULE.so...
*/
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>

/* The first member of LV2_Descriptor and LV2UI_Descriptor alike: the URI. */
typedef struct { const char* uri; } Descriptor;
typedef const Descriptor* (*Entry) (uint32_t index);

int main (int argc, char** argv)
{
	int failed = 0;
	for (int i = 1; i < argc; ++i)
	{
		void* module = dlopen (argv[i], RTLD_NOW | RTLD_LOCAL);
		if (!module)
		{
			printf ("%s: does not load: %s\n", argv[i], dlerror ());
			failed = 1;
			continue;
		}
		const char* names[] = {"lv2_descriptor", "lv2ui_descriptor"};
		int found = 0;
		for (int n = 0; n < 2; ++n)
		{
			Entry entry = (Entry)dlsym (module, names[n]);
			if (!entry)
				continue;
			found = 1;
			uint32_t count = 0;
			for (const Descriptor* d; (d = entry (count)) != NULL; ++count)
				printf ("%s: %s %u: %s\n", argv[i], names[n], count, d->uri);
			if (count == 0)
			{
				printf ("%s: %s gives no descriptor\n", argv[i], names[n]);
				failed = 1;
			}
		}
		if (!found)
		{
			printf ("%s: neither lv2_descriptor nor lv2ui_descriptor\n", argv[i]);
			failed = 1;
		}
		dlclose (module);
	}
	return failed;
}
