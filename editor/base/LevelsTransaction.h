// A command that rewrites several files of the open levels file changes it
// whole or not at all. While a LevelsTransaction stands, every save into the
// levels file first keeps the file's original (or notes that there was none)
// in the hidden folder kChangeFolder, under a journal naming the command and
// its files; removals and renames go through Remove and Rename. The command
// ends with Commit (a "commit" line, then the folder goes) or RollBack (every
// original back). A program killed midway leaves the folder, and the next
// open of the levels file finishes the command (committed) or undoes it, and
// says which. The journal also notes what each change left (identity, size
// and a hash): an undo puts an original back only where that is still there,
// and puts what another program wrote since aside in kKeptFolder.
#pragma once

#include <string>
#include <vector>

#include "NQ_Types.h"

// The hidden folder of an unfinished command inside the levels file: its
// "Journal.txt" and, in "old", the originals by their place in the levels
// file ("Piece Sets/Garden Bricks.plist").
constexpr const char kChangeFolder[] = ".Unfinished Change";
// Where an undo puts another program's version of a file the command had
// written, so that the levels file goes wholly back: a folder of the levels
// file that no listing of its levels, sets or maps reads, holding them by
// their places ("Kept Versions/Piece Sets/Garden Bricks.plist").
constexpr const char kKeptFolder[] = "Kept Versions";
// A finished command's folder while it is removed: it takes this name first,
// in one rename, so that a program killed while removing it leaves a folder
// that nothing repairs and the next open removes.
constexpr const char kFinishedFolder[] = ".Finished Change";

class LevelsTransaction
{
  public:
    // Begins the command (its name is what the repair will show) on the open
    // levels file; inside another transaction, joins that one. Nothing is
    // written until its first file changes.
    explicit LevelsTransaction(const char* command);
    // A command that returns without its Commit did not finish: it ends as
    // Finish(false) does. Unwound by an exception, it leaves what it wrote to
    // the next open's repair, as a kill would.
    // May throw what the test hook throws to stand for a kill at the roll back.
    ~LevelsTransaction() noexcept(false);
    LevelsTransaction(const LevelsTransaction&) = delete;
    LevelsTransaction& operator=(const LevelsTransaction&) = delete;

    // Every change made stands: false when the commit could not be recorded
    // (then every file goes back, as RollBack does). A joined transaction
    // leaves this to the outermost one.
    bool Commit();
    // Every file as it was before the command: false when one could not go
    // back (the folder then stays, and the next open tries again). Says
    // nothing: the caller tells the designer.
    bool RollBack();
    // The command's end: done, Commit; not done (a save refused, a question
    // declined, an error), RollBack. Whenever a file had changed and the
    // change does not stand, the designer is told that no file was changed,
    // or that the file will be repaired when it is next opened. Inside a
    // joined transaction, not done makes the outermost one roll back.
    void Finish(bool done);
    // Whether a file's original could not be kept: its save was refused.
    bool Failed() const;
    // Whether the command ended with its change folder left for the next
    // open's repair (a file could not go back).
    bool LeftForRepair() const { return leftForRepair; }
    // After an undo: the files another program wrote or removed since the
    // command changed them, and where that program's versions were kept,
    // for the designer (lines of text); empty when no other program did.
    const std::string& KeptNewer() const { return keptNewer; }
    // After an undo: where the levels file was, when another program moved
    // its folder while the command ran; empty when it had not moved.
    const std::string& MovedTo() const { return movedTo; }

    // Removes a file of the levels file; inside a transaction its original is
    // kept. 0, or -1 when it could not be removed.
    static SInt16 Remove(const std::string& path);
    // Renames a file of the levels file with `rename` (never replacing);
    // inside a transaction both names are journaled first.
    static OSErr Rename(const std::string& from, const std::string& to,
                        OSErr (*rename)(const char* from, const char* to));

  private:
    bool outermost = false;
    bool ended = false;
    bool leftForRepair = false;
    std::string keptNewer;
    std::string movedTo; // where the undo found the levels file, when another program moved it
};

// Tries again to remove the folders of finished commands that the file
// system refused to remove when they ended (a command that begins, the
// levels file's close and the quit ask too).
void RetryLevelsCleanup();

// Finishes or undoes the command that was interrupted in the open levels file
// (one alert saying which), before anything else reads it. A command another
// editor is still running holds its journal's lock and is left to it, with
// one alert saying so. A change folder
// holding anything the transaction does not make (a link, an unknown file or
// name, a journal line it never writes) is left untouched, with one alert.
// Nothing when there is no such folder.
void RepairLevelsTransaction();

// The operations of a transaction, for the test hook.
enum class TxnStep : UInt8 {
    kBegun,   // the folder and its journal are made
    kKeep,    // a file is about to be journaled (its write follows)
    kBackUp,  // its original is about to be kept
    kCommit,  // the commit line is about to be written
    kCleanUp, // the folder is about to be renamed away for removal
    kRemove,  // an entry of the renamed folder is about to be removed
    kRestore, // a file is about to go back (roll back or repair)
};
enum class TxnFault : UInt8 {
    kGoOn, // the operation runs
    kFail, // the operation fails
};
// Asked before each operation with the path it works on; null in the
// program. Tests fail operations here, or end the program at one.
extern TxnFault (*levelsTransactionHOOK)(TxnStep step, const std::string& path);

// The kind of entry at a path, never through a link: 'd' a real folder, 'f' a
// regular file, '-' nothing there, '?' anything else (a link, a pipe ...).
char EntryKind(const std::string& path);
// The entries of a real folder as the file system names them; false when it
// cannot be listed.
bool FolderEntries(const std::string& folder, std::vector<std::string>* names);
