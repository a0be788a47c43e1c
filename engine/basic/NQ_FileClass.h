// File and folder objects, references, special folders and the bundle.
//
// A reference (FSRef) is the item's canonical absolute path: the folders
// leading to it resolved, the item itself kept (a link stays a link). It is
// valid while something exists at that path. An all-zero reference names
// nothing, so zero-filled records start invalid, as on the Mac.
#pragma once

#include <string>
#include <vector>

#include "NQ_Types.h"

enum { kFSRefPathSize = 1024 }; // a path of at most 1023 bytes

struct FSRef
{
    char path[kFSRefPathSize];
};

struct FileInfo
{
    OSType fileType;
    OSType fileCreator;
    UInt16 finderFlags;
    Point location;
    UInt16 reservedField;
};

struct FSCatalogInfo
{
    UInt16 nodeFlags; // kFSNodeIsDirectoryMask when a folder
    UInt8 finderInfo[16];
};

enum {
    kFSNodeIsDirectoryMask = 0x0010,
    kFSCatInfoNodeFlags = 0x0002,
    kFSCatInfoFinderInfo = 0x0800,
    errFSNoMoreItems = -1417,
    dirNFErr = -120,
};

// Type and creator are not kept by this file system; every item has these.
constexpr OSType kAnyFileType = FourCC("????");

class FileClass
{
  public:
    FSRef ref;
    SInt16 refNum;
    FileInfo info;
    UInt8 isOpen;
    UInt8 isFolder;
    UInt8 wasAlias;
    UInt8 isValid;
    FSCatalogInfo catInfo;

    FileClass();
    FileClass(const FileClass& other);
    FileClass& operator=(const FileClass& other);
    void Init();
    // Follows symbolic links in place and reads type and creator.
    OSErr GetInfo(FileInfo* out = nullptr);
    OSErr GetName(unsigned char* name);
    OSErr GetFolderName();
};

class FolderIterator
{
  public:
    UInt32 whichInfo;
    FSCatalogInfo catInfo;
    FSRef itemRef;
    UInt8 isOpen;

    FolderIterator();
    explicit FolderIterator(FileClass* folder);
    explicit FolderIterator(FSRef* folder);
    ~FolderIterator();
    FolderIterator(const FolderIterator&) = delete;
    FolderIterator& operator=(const FolderIterator&) = delete;
    OSErr Init(FSRef* folder);
    OSErr Next(FSRef* out);
    void Dispose();

  private:
    // The folder's items (their on-disk names), sorted by their Mac Roman
    // bytes as the Mac returned them; names without a Mac Roman form are
    // left out.
    std::string folderPath;
    std::vector<std::string> items;
    size_t next;
};

extern FileClass homeFILE;
extern FileClass nqelFILE;
extern UInt8 nqelMODE;
extern UInt8 homeFileSetup;
extern FileClass desktopFOLD;

OSErr BlessFolder(FileClass* file);
OSErr GetSubDirectory(FileClass* file);
void GetFolderParentID(FileClass* file);

// ---- References and paths ---------------------------------------------------
bool FSRefIsValid(const FSRef* ref);
std::string PathOfFSRef(const FSRef* ref);
FileClass FileClassOfPath(const char* path);
FSRef FSRefOfPath(const char* path);
FSRef FSRefOfFileInDirectory(const char* name, const std::string& folder);
OSErr GetFolderParent(FSRef* item, FSRef* parent);
SInt16 GetParentFolder(FSRef* item, FileClass* out);
// The item's name in Mac Roman; bdNamErr (-37) and an empty name when it has
// no Mac Roman form.
OSErr FSRefGetName(const FSRef* ref, unsigned char* name);

// ---- Special folders, bundle and home file ----------------------------------
Boolean FindApplicationSupportFolder(FileClass* folder, UInt8 allUsers);
void FindDesktopFolder(FileClass* folder);
void FindTemporaryFolder(FileClass* folder);
std::string GetApplicationSupportPath(const char* name);
std::string GetPreferencesPath();
std::string GetDesktopPath();
// $XDG_DATA_HOME, or ~/.local/share; empty when there is no home folder.
std::string GetUserDataPath();
std::string GetBundlePath();
std::string GetResourcesPath();
void SetUpHomeFile();

// ---- Default folder and working directory -----------------------------------
OSErr NQSetDefault(const FSRef* folder, FSRef* previous);
bool SwitchToFolder(const char* path);
bool SwitchToFolder(const FSRef* folder);
bool SwitchToFileParent(const FSRef* file);
bool SwitchToFileParent(const char* path);
void RealignCWD();
void RealignDefaultFolder();

// ---- Descriptors --------------------------------------------------------------
// An item as the descriptor of the shell's Apple-event records ('fsrf', see
// NQ_Launcher.h). GetAEDescFromFSRef makes a new 'fsrf' descriptor (dispose it
// with AEDisposeDesc): 0, paramErr for a null pointer, fnfErr (-43) for a
// reference that names nothing. GetFSRefFromAEDesc takes the reference of an
// 'fsrf' descriptor, or of an 'fss ' one (the same data): 0; -1700 for any
// other type; fnfErr for a path that is not terminated or names nothing.
struct AEDesc;
OSErr GetAEDescFromFSRef(AEDesc* out, const FSRef* ref);
OSErr GetFSRefFromAEDesc(FSRef* out, const AEDesc* desc);

// ---- More folders and the bundle ------------------------------------------------
// The first folder of $XDG_DATA_DIRS that is writable or can be made; fatal
// "Unable to locate the Shared folder." when none.
void FindSharedFolder(FileClass* folder);
// $XDG_CONFIG_HOME (~/.config), or for all users the first folder of
// $XDG_CONFIG_DIRS (/etc/xdg), made when missing; fatal "Unable to locate the
// Preferences folder." with the error number.
void FindPreferencesFolder(FileClass* folder, UInt8 allUsers);
// A path written in Mac Roman as the file system's UTF-8; "" stays "".
std::string UnicodePath(const std::string& macRomanPath);
// Makes the object's reference canonical again; fatal "The file URL is nil."
// when it names nothing. The second object is not used.
void GetApplicationBundleLocation(FileClass* bundle, FileClass* unused);
// Replaces a bundle's reference with that of its executable (our own
// program's for our own bundle, Contents/MacOS/<name> for "<name>.app"). 0;
// fnfErr, after the alert "The fileUrl is nil.", when it has none.
OSErr GetBundleResourceFile(FileClass* bundle);
// The scripting paths of items: there is no scripting here, so always "".
std::string ApplescriptPath(const std::string& path);
// Searches by creator code find nothing on this system: fnfErr.
OSErr FindOnDiskByCreator(OSType creator, OSType type, FileClass* out);
OSErr FindInFolderByCreator(FileClass* folder, OSType creator, OSType type, FileClass* out);
// Does nothing; the name is left as it is.
OSErr GetFolderNameFromDirID(SInt16 volume, SInt32 folderID, unsigned char* name);

// ---- Working-directory and default-folder stacks ------------------------------
// Entries of the working-directory stack: a path of at most 1023 bytes, empty
// when the directory could not be read.
struct CWDPath
{
    char path[kFSRefPathSize];
};
template <class T> class Stack;
enum { kCWDStackSize = 64 };
// The stacks, made on first use; fatal when they cannot be had.
Stack<CWDPath>* GetCWDStack();
Stack<FSRef>* GetDefaultFolderStack();
// Push the working directory (the default folder); a full stack takes nothing.
void PushCWD();
void PushDefaultFolder();
void PushDirectory();
// Pop and change back. 0; -1 with nothing done for an empty stack; fnfErr
// when the folder is gone, staying where it is.
OSErr PopCWD();
OSErr PopDefaultFolder();
OSErr PopDirectory();
