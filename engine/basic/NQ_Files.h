// Finding, creating, renaming and trashing the items of a folder.
//
// Names here are Mac Roman (length-prefixed, up to 255, or C strings); they
// are checked and converted to the file system's UTF-8 at the boundary.
#pragma once

#include <string>

#include "NQ_FileClass.h"
#include "NQ_Types.h"

template <class T> class Array;

// Kinds of item that FindFile looks for.
enum { kFindAnyItem = 0, kFindFileItem = 1, kFindFolderItem = 2 };

// 0 with the item in `out`; -1 when the folder is invalid or holds no such
// item; or the first error other than -43 met on the way.
OSErr FindFile(FileClass* out, const unsigned char* name, FileClass* folder, OSType creator, OSType type,
               char kind);
OSErr FindFile(FileClass* out, const char* name, FileClass* folder, OSType creator, OSType type, char kind);
bool FileExistsInFolder(const char* name, FileClass* folder);
// FindFile for any kind of item, except that any error in reading an item's
// type and creator ends the search with that error.
OSErr FindApplicationPackage(FileClass* out, const unsigned char* name, OSType creator, OSType type,
                             FileClass* folder);

// Renames in place; dupFNErr (-48) when the name is taken, and then nothing
// is replaced. paramErr (-50) for a refused name. `item` is not updated.
OSErr FSRefRename255(FSRef* item, const unsigned char* newName);
OSErr FSRefRename(FSRef* item, const char* newName);

// The copy-count form of a name: -1 for "... copy", the number cut off the
// end for "... copy n" (or any "... n" with anyNumber), else 0.
SInt32 StripCopyCount(unsigned char* name, UInt8 anyNumber);
SInt32 StripCopyCount(std::string* name, UInt8 anyNumber);

// Moves the item into the user's freedesktop Trash, with its .trashinfo. An
// item of that name already there is first renamed by the copy-count rule.
// 0 when moved; any failure (no Trash on that file system included) is a
// non-zero result and leaves the item where it was.
OSErr MoveToTrash(FSRef* item);

OSErr CreateFolder(FileClass* out, const unsigned char* name, FileClass* folder);
OSErr CreateFolder(FileClass* out, const char* name, FileClass* folder);
OSErr CreateFilePackage(FileClass* out, const unsigned char* name, FileClass* folder);
OSErr CreateFile(FileClass* out, const unsigned char* name, FileClass* folder, OSType creator, OSType type);
OSErr CreateFile(FileClass* out, const char* name, FileClass* folder, OSType creator, OSType type);
OSErr FindNewFolder(FileClass* out, const unsigned char* name, FileClass* folder, UInt8* created);
OSErr FindNewFolder(FileClass* out, const char* name, FileClass* folder, UInt8* created);
OSErr FindNewFile(FileClass* out, const unsigned char* name, FileClass* folder, OSType creator, OSType type,
                  UInt8* created);
OSErr FindNewFile(FileClass* out, const char* name, FileClass* folder, OSType creator, OSType type,
                  UInt8* created);
bool FileNameExists(const unsigned char* name, FileClass* folder);
// Makes the name free in the folder by the copy-count rule. 0 when free;
// dupFNErr when no free name fits in 31 characters.
OSErr UniqueFileName(unsigned char* name, FileClass* folder, UInt8 anyNumber);
// -1 for an empty folder, -2 for a null name, dupFNErr when no free name can
// be made, else 0.
OSErr UniqueFileName(std::string* name, const std::string& folder, UInt8 anyNumber);
SInt64 CountFilesInFolder(FSRef* folder, const char* extension, Array<std::string>* list);

OSErr NQCheckLock(const FSRef* item);
bool CheckFileLockedVolume(FileClass* file);
bool IsFileLocked(FileClass* file);
// Volume n (from 1) is the n-th mount of /proc/self/mounts: true when it is
// mounted read-only, when its information cannot be read, or when there is
// no such mount.
bool IsVolumeLocked(SInt16 volume);
// Locking by name is not supported: says so to the debug hook and gives 0.
OSErr LockFileName(FileClass* file, UInt8 lock);
// Do nothing.
void SwitchFileName(FileClass* file, const unsigned char* name);
void OpenGameFile(FileClass* file);

// Open descriptors of items, kept in the open-file list.
OSErr OpenFile(FileClass* file, UInt8 readWrite, UInt8 noFallback);
// Resources are plain files here: the bundle's Contents/Resources folder is
// opened as a directory descriptor in refNum, the object marked open and put
// in the open-file list (CloseFile closes it). 0; fnfErr for a bundle without
// that folder; 1 for a null object; 0 when already open.
OSErr OpenBundleResourceFile(FileClass* bundle);
OSErr CloseFile(FileClass* file);
void DefaultFile(FileClass* file);
OSErr DeleteFile(FileClass* file);
SInt32 FileListCount();
// The data of a file that OpenFile opened: its length (the end of file), and
// `size` bytes read from its start. rfNumErr (-51) for an object whose
// descriptor OpenFile did not open; ioErr (-36) for a failed or short read.
OSErr GetOpenFileEOF(FileClass* file, SInt64* size);
OSErr ReadOpenFile(FileClass* file, void* dst, SInt64 size);
// Replaces the whole data of a file that OpenFile opened with `size` bytes,
// through the safe-save path: the old data stays unless every write
// succeeded. The object's descriptor then reads the new data, positioned
// after it. rfNumErr as above, wrPermErr (-61) for a file opened read-only,
// ioErr (-36) for a failed save.
OSErr ReplaceOpenFile(FileClass* file, const void* src, SInt64 size);
// The number of descriptors the process holds open.
SInt32 OpenFileCount();
SInt32 GetFileCreationDate(FileClass* file);

// The type of the image file a file's content shows, as the image importer
// reads it ('PNGf', 'JPEG', 'GIFf', 'TIFF', 'BMP ', '8BPS', 'PDF ', 'TPIC',
// 'PICT'), or 0.
OSType TypeOfFileContents(const char* path);
// Whether the file is an image of one of the types: its kind found as the
// importer finds it, by its content first and then by its name's extension.
bool IsImageFileOfTypes(const char* path, const OSType* types, int count);

// ---- type lists ----------------------------------------------------------------

enum { kMaxTypeListTypes = 127 };
// The file dialogs' list of file types: the application's creator code, a
// reserved zero, the count and the types.
struct NavTypeList
{
    OSType componentSignature;
    SInt16 reserved;
    SInt16 osTypeCount;
    OSType osType[kMaxTypeListTypes];
};
// A new list (release it with delete) of `count` types (none for a negative
// count or null types); fatal "Sorry, a memory error has occured." when
// there is no memory.
NavTypeList* NewTypeList(const OSType* types, char count);
NavTypeList* NewTypeList(OSType type);

// Shows the item's path in an alert.
void CheckFilePath(FSRef* item);
