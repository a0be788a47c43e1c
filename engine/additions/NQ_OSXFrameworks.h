// The application bundle's resources, what packages and applications say of
// themselves (Launch Services), and system questions that have no
// counterpart here.
#pragma once

#include <string>

#include "NQ_FileClass.h"
#include "NQ_PlatformTypes.h"

// The file-system reference of the bundle folder.
extern FSRef appFileREF;

// Fills the bundle globals (the shell then activates the bundle's fonts).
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

// ---- bundles and Launch Services ---------------------------------------------------

enum : OSStatus { kLSApplicationNotFoundErr = -10814 };

// What a package says of itself in its Contents/Info.plist.
struct BundleInfo
{
    bool readable;           // the file reads as a property list
    std::string packageType; // "CFBundlePackageType", Mac Roman; empty when absent
    std::string signature;   // "CFBundleSignature"
};
// Whether the folder at `path` is a package: a folder holding
// Contents/Info.plist. When it is and `info` is given, that file is read into it.
bool ReadBundleInfo(const char* path, BundleInfo* info);
// The type and creator of an item: a package gives its package type and
// signature ('????' for one it lacks), a plain file the type of picture or
// document its first bytes show ('PNGf', 'JPEG', 'TIFF', 'GIFf', 'BMP ',
// '8BPS', 'PDF ') with creator '????'. 0; kLSApplicationNotFoundErr for
// anything else (a plain folder, unknown bytes, nothing there), and then
// neither output is touched.
OSStatus LSGetApplicationTypeCreator(const FSRef* item, OSType* type, OSType* creator);
// Finds an application folder named `name` (Mac Roman; null: any "*.app")
// whose Info.plist gives the package type 'APPL' and the signature `creator`.
// The desktop's entries are asked first ($XDG_DATA_HOME/applications, then
// the applications folder of each of $XDG_DATA_DIRS): the first ".desktop"
// file, in name order, whose Exec program lies inside such a folder names it.
// Entries are only read, never run; a malformed one is passed over. Then the
// folder holding this program's bundle, the bundle folder and ~/Applications
// are looked in. 0 with the folder in `app`; kLSApplicationNotFoundErr.
OSStatus LSFindApplicationForInfo(OSType creator, const char* name, FSRef* app);

// Whether an item is an application and whether it is a package (a folder
// holding Contents/Info.plist). A package is an application when its
// Info.plist says "APPL" or its name ends in ".app"; a plain file is one when
// it is a regular executable file. 0; kLSApplicationNotFoundErr when nothing
// is there, and then neither output is touched.
OSStatus LSIsApplication(const FSRef* item, Boolean* isApplication, Boolean* isPackage);
