// For GL test programs in the sanitizer build. Qt unloads its plugins and Mesa
// its driver as the program ends, before the leak checker looks: what they
// keep for the whole run would then be reported from an unknown module, which
// no suppression can name. Called as the tests end, this keeps every library
// loaded by then until the process is gone.
#pragma once

#include <dlfcn.h>
#include <link.h>

namespace testmain {

inline void KeepLibrariesLoaded()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && *info->dlpi_name)
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

} // namespace testmain
