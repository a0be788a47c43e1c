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
