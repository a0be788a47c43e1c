// The application bundle's resources, and system questions that have no
// counterpart here.
#pragma once

#include "NQ_FileClass.h"
#include "NQ_PlatformTypes.h"

// The file-system reference of the bundle folder.
extern FSRef appFileREF;

// Fills the bundle globals and activates the bundle's fonts for this process.
void ActivateBundleResources(CFBundleRef bundle);
void DeactivateBundleResources();
// The POSIX path behind a URL reference of the bundle globals ("" for null).
const char* URLPath(CFURLRef url);

OSStatus LoadFrameworkBundle(const char* name, CFBundleRef* bundle);
OSStatus InitBSD();
void ImportLaunchServicesFramework();
int sysctlbyname_with_pid(const char* name, int pid, void* buffer, size_t* size, void* newValue,
                          size_t newSize);
int is_pid_native(int pid);
Boolean InRosetta();
