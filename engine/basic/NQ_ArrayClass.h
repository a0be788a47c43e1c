// Array<T>: a run of entries in one block of exactly the size in use, with a
// short name for its error messages. It grows one entry at a time; there is
// no spare capacity.
#pragma once

#include "NQ_Engine.h"
#include "NQ_Report.h"
#include "NQ_StringUtils.h"
#include "NQ_Types.h"

#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// Stops the program on an index outside the array (checking builds only).
[[noreturn]] void ArrayIndexFailure(const unsigned char* name, UInt32 index, UInt32 size);

template <class T> class Array
{
  public:
    UInt32 size;
    T* data;
    Str255 name;

    Array(UInt32 n = 0, const char* arrayName = "(unnamed)") : size(0), data(nullptr)
    {
        name[0] = 0;
        SetName(arrayName, -1);
        Init(n);
    }
    Array(UInt32 n, const unsigned char* arrayName) : size(0), data(nullptr)
    {
        name[0] = 0;
        SetName(arrayName, -1);
        Init(n);
    }
    ~Array() { Dispose(); }

    // Copies are deep: a member-wise copy would free the block twice.
    Array(const Array& other) : size(0), data(nullptr)
    {
        std::memcpy(name, other.name, sizeof name);
        CopyFrom(other);
    }
    Array& operator=(const Array& other)
    {
        if (this != &other) {
            Dispose();
            CopyFrom(other);
        }
        return *this;
    }
    // Moves leave the source empty.
    Array(Array&& other) noexcept : size(other.size), data(other.data)
    {
        std::memcpy(name, other.name, sizeof name);
        other.size = 0;
        other.data = nullptr;
    }
    Array& operator=(Array&& other) noexcept
    {
        if (this != &other) {
            Dispose();
            size = other.size;
            data = other.data;
            other.size = 0;
            other.data = nullptr;
        }
        return *this;
    }

    // The name keeps at most 31 characters; with index >= 0, "[index]" follows,
    // each piece left out when it would not fit.
    void SetName(const unsigned char* newName, SInt16 index)
    {
        CopyString(newName, name);
        if (index >= 0) {
            AddString(reinterpret_cast<const unsigned char*>("\001["), name);
            AddNumToString(index, name);
            AddString(reinterpret_cast<const unsigned char*>("\001]"), name);
        }
    }
    void SetName(const char* newName, SInt16 index)
    {
        SetName(newName ? static_cast<const unsigned char*>(PStr(newName)) : nullptr, index);
    }

    // For a new or disposed array: does not free a block it already holds.
    void Init(UInt32 n)
    {
        size = n;
        data = nullptr;
        if (n == 0) return;
        data = Allocate(n);
        if (!data) size = 0;
    }
    void ManualInit(UInt32 n)
    {
        Dispose();
        Init(n);
    }
    // For plain entries the caller then writes every one: a block of n
    // entries that is neither constructed nor zero-filled here.
    void ManualInitForOverwrite(UInt32 n) requires std::is_trivial_v<T>
    {
        Dispose();
        if (n == 0) return;
        data = static_cast<T*>(NewBlockForOverwrite(sizeof(T) * size_t(n)));
        if (!data) {
            ErrorDialog("Out of memory, couldn't create array", Str(name), 0, 1);
            return;
        }
        size = n;
    }
    void Dispose()
    {
        if (size != 0) Release(data);
        data = nullptr;
        size = 0;
    }

    // For entries of plain bytes: kept entries move as one block. With
    // keepAtBack the old entries go to the end and new zero entries in front.
    // (Entries with constructors must use ResizeComplex.)
    void Resize(UInt32 n, Boolean keepAtBack) requires std::is_trivially_copyable_v<T>
    {
        Rebuild(n, keepAtBack, [](T* to, T* from, UInt32 count) {
            if (count) std::memcpy(static_cast<void*>(to), from, sizeof(T) * count);
        });
    }
    // The same for entries with constructors: kept entries are assigned.
    void ResizeComplex(UInt32 n, Boolean keepAtBack)
    {
        Rebuild(n, keepAtBack, [](T* to, T* from, UInt32 count) {
            for (UInt32 i = 0; i < count; ++i)
                to[i] = std::move(from[i]);
        });
    }

    void RemoveEntries(UInt32 first, UInt32 count)
    {
        if (UInt64(first) + count > size) {
            ErrorDialog(JoinCStrs2("Can't remove ", Str("%u", count), " entries from array ", Str(name), "[",
                                   Str("%u", size), "].", nullptr),
                        kEmptyStr, 0, 1);
            return;
        }
        if (count == 0) return;
        UInt32 newSize = size - count;
        if (newSize == 0) {
            Dispose();
            return;
        }
        T* block = Allocate(newSize);
        if (!block) return;
        MoveEntries(block, data, first);
        MoveEntries(block + first, data + first + count, size - first - count);
        Release(data);
        data = block;
        size = newSize;
    }

    UInt32 Size() const { return size; }

    T& operator[](UInt32 i)
    {
#if NQ_CHECK_INDICES
        if (i >= size) ArrayIndexFailure(name, i, size);
#endif
        return data[i];
    }
    const T& operator[](UInt32 i) const
    {
#if NQ_CHECK_INDICES
        if (i >= size) ArrayIndexFailure(name, i, size);
#endif
        return data[i];
    }

  private:
    // Plain entries (bytes, numbers, strings of bytes) are kept in blocks of
    // their own kind, as ManualInitForOverwrite makes them; others are
    // constructed with new[]. Each goes back the way it came (Release).
    static constexpr bool kPlainEntries = std::is_trivial_v<T>;

    // A zeroed block with its entries constructed; the fatal report when it
    // cannot be made (null when that report returns).
    T* Allocate(UInt32 n)
    {
        T* block;
        if constexpr (kPlainEntries)
            block = static_cast<T*>(NewZeroBlock(sizeof(T) * size_t(n)));
        else
            block = new (std::nothrow) T[n]();
        if (!block) ErrorDialog("Out of memory, couldn't create array", Str(name), 0, 1);
        return block;
    }
    static void Release(T* block)
    {
        if constexpr (kPlainEntries)
            FreeBlock(block);
        else
            delete[] block;
    }

    static void MoveEntries(T* to, T* from, UInt32 count)
    {
        if constexpr (std::is_trivially_copyable_v<T>) {
            if (count) std::memcpy(static_cast<void*>(to), from, sizeof(T) * count);
        } else {
            for (UInt32 i = 0; i < count; ++i)
                to[i] = std::move(from[i]);
        }
    }

    template <class Mover> void Rebuild(UInt32 n, Boolean keepAtBack, Mover move)
    {
        if (n == size) return;
        if (n == 0) {
            Dispose();
            return;
        }
        T* block = Allocate(n);
        if (!block) return;
        UInt32 kept = size < n ? size : n;
        if (!keepAtBack)
            move(block, data, kept);
        else
            move(block + (n - kept), data + (size - kept), kept);
        if (size != 0) Release(data);
        data = block;
        size = n;
    }

    void CopyFrom(const Array& other)
    {
        if (other.size == 0) return;
        data = Allocate(other.size);
        if (!data) return;
        size = other.size;
        if constexpr (std::is_trivially_copyable_v<T>) {
            std::memcpy(static_cast<void*>(data), other.data, sizeof(T) * size);
        } else {
            for (UInt32 i = 0; i < size; ++i)
                data[i] = other.data[i];
        }
    }
};
