/*
 * Decides whether a save may go ahead: a target outside the levels folder passes, a changed
 * password refuses it outright, and a file changed on disk is put to the designer.
 */
#include "DiskChanges.h"

#include "FileOptions.h"
#include "Globals.h"
#include "NQ_Dialogs.h"
#include "NQ_Paths.h"
#include "NQ_Report.h"

namespace {

bool IsInside(const std::string& path, const std::string& folder)
{
    // The slash test keeps "/a/Levels/x" from counting as inside "/a/Lev". The size test comes
    // first so that the index is in range, and it rules out the folder itself.
    return !folder.empty() && path.size() > folder.size() + 1 &&
           path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

} // namespace

bool CheckSaveOnDisk(const std::string& target, bool changedOnDisk)
{
    // Preferences and exports are the designer's own: only the levels are shared.
    if (!IsInside(target, levelsFOLD)) return true;
    // Comes before the changedOnDisk test, since a new password blocks even files that are
    // themselves unchanged.
    if (IsPathOpen(levelsFILE) && IsInside(target, levelsFILE) && OptionsKeyChangedOnDisk()) {
        const std::string message = "The password of the file \"" + LastPathItem(levelsFILE.c_str(), 0) +
                                    "\" was changed in another editor since you opened it. Nothing can be "
                                    "saved in it until you close it and open it again.";
        AlertDialog(message.c_str(), LastPathItem(target.c_str(), 1).c_str(), "OK");
        return false;
    }
    if (!changedOnDisk) return true;
    const std::string question = "\"" + LastPathItem(target.c_str(), 1) +
                                 "\" was changed on disk since you opened it. Replace it with your version?";
    dlogPARAMS.SetOKString("Replace");
    dlogPARAMS.cancelIsDefault = 1;
    dlogPARAMS.iconID = 2;
    return ConfirmDialog(question.c_str(), 0) == FourCC("ok  ");
}
