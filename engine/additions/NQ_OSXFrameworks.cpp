#include "NQ_OSXFrameworks.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "NQ_Dialogs.h"
#include "NQ_Globals.h"
#include "NQP_App.h"

#include "NQ_FileClass.h"
#include "NQ_Paths.h"

// A bundle or folder reference: the folder's POSIX path.
struct OpaqueCFURL
{
    std::string path;
};
struct OpaqueCFBundle
{
    std::string path;
};

FSRef appFileREF;

namespace {
OpaqueCFBundle mainBundle;
Byte fontsActive = 0;

std::string BundlePath()
{
    return GetBundlePath();
}

CFURLRef NewURL(const std::string& path)
{
    return new OpaqueCFURL{path};
}

void ReleaseURL(CFURLRef& url)
{
    delete url;
    url = nullptr;
}
} // namespace

const char* URLPath(CFURLRef url)
{
    return url ? url->path.c_str() : "";
}

void ActivateBundleResources(CFBundleRef bundle)
{
    mainBundle.path = BundlePath();
    appBundleREF = mainBundle.path.empty() ? nullptr : &mainBundle;
    if (!bundle) bundle = appBundleREF;
    if (!bundle) {
        ErrorDialog("CFBundleGetMainBundle() failed.", "ActivateBundleResources()", 0, 1);
        return;
    }
    appFolderURL = NewURL(bundle->path);
    resourcesFoldURL = NewURL(bundle->path + "/Contents/Resources");
    const std::string resources = resourcesFoldURL->path;
    appFileREF = FSRefOfPath(bundle->path.c_str());
    resourcesFOLD = resources;
    SwitchToFolder(resourcesFOLD.c_str());
    fontsFoldURL = NewURL(resources + "/Fonts");
    soundsFoldURL = NewURL(resources + "/Sounds");
    musicFoldURL = NewURL(resources + "/Music");
    layoutsFoldURL = NewURL(resources + "/Layouts");
    // A missing Fonts folder is not reported: the program runs with the desktop's typefaces.
    NQP_ActivateFonts(fontsFoldURL->path.c_str());
    fontsActive = 1;
}

void DeactivateBundleResources()
{
    if (resourcesFoldURL && fontsActive) {
        NQP_DeactivateFonts();
        fontsActive = 0;
    }
    appBundleREF = nullptr;
    if (appFolderURL) ReleaseURL(appFolderURL);
    if (resourcesFoldURL) ReleaseURL(resourcesFoldURL);
    if (fontsFoldURL) ReleaseURL(fontsFoldURL);
    if (layoutsFoldURL) ReleaseURL(layoutsFoldURL);
    if (musicFoldURL) ReleaseURL(musicFoldURL);
    if (soundsFoldURL) ReleaseURL(soundsFoldURL);
}

// ---- system questions with no counterpart ------------------------------------------

OSStatus LoadFrameworkBundle(const char*, CFBundleRef* bundle)
{
    if (bundle) *bundle = nullptr;
    return -4960;
}

static Byte bsdLoaded = 0;

OSStatus InitBSD()
{
    bsdLoaded = 1;
    return 0;
}

void ImportLaunchServicesFramework() {}

int sysctlbyname_with_pid(const char*, int, void*, size_t*, void*, size_t)
{
    // No such interface: every name is unknown.
    errno = ENOENT;
    return -1;
}

int is_pid_native(int pid)
{
    size_t size = sizeof(int);
    int answer = 0;
    if (sysctlbyname_with_pid("sysctl.proc_native", pid, &answer, &size, nullptr, 0) == -1)
        return errno == ENOENT ? 1 : -1;
    return answer;
}

Boolean InRosetta()
{
    static int cached = -1;
    if (cached == -1) cached = !is_pid_native(0);
    return Boolean(cached);
}
