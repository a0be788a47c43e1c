// Stack<T>: a fixed-capacity stack for the engine's save-and-restore stacks.
// A push on a full stack and a pop or top of an empty one are not errors:
// they return 0 and change nothing.
#pragma once

#include "NQ_Report.h"
#include "NQ_StringUtils.h"
#include "NQ_Types.h"

#include <new>

template <class T> class Stack
{
  public:
    SInt16 capacity;
    SInt16 top;
    T* data;

    explicit Stack(SInt16 n) : capacity(0), top(-1), data(nullptr) { DumbInit(n); }
    ~Stack() { Dispose(); }

    // The engine's stacks are single static objects: a copy would share the block.
    Stack(const Stack&) = delete;
    Stack& operator=(const Stack&) = delete;
    Stack(Stack&& other) noexcept : capacity(other.capacity), top(other.top), data(other.data)
    {
        other.capacity = 0;
        other.top = -1;
        other.data = nullptr;
    }
    Stack& operator=(Stack&& other) noexcept
    {
        if (this != &other) {
            Dispose();
            capacity = other.capacity;
            top = other.top;
            data = other.data;
            other.capacity = 0;
            other.top = -1;
            other.data = nullptr;
        }
        return *this;
    }

    // A capacity below 1 or above 9999 becomes 10.
    void DumbInit(SInt16 n)
    {
        if (n < 1 || n > 9999) n = 10;
        top = -1;
        data = new (std::nothrow) T[n]();
        if (!data) {
            capacity = 0;
            ErrorDialog("Out of memory, couldn't create stack", kEmptyStr, 0, 1);
            return;
        }
        capacity = n;
    }

    Boolean Push(const T& entry)
    {
        if (IsFull()) return 0;
        data[++top] = entry;
        return 1;
    }
    Boolean Pop(T* out)
    {
        if (IsEmpty()) return 0;
        if (out) *out = data[top];
        --top;
        return 1;
    }
    Boolean Top(T* out) const
    {
        if (IsEmpty()) return 0;
        if (out) *out = data[top];
        return 1;
    }
    Boolean IsFull() const { return capacity == top + 1; }
    Boolean IsEmpty() const { return top == -1; }
    SInt16 Size() const { return SInt16(top + 1); }

    // Also empties the stack, so that nothing reads the freed entries.
    void Dispose()
    {
        if (capacity != 0) {
            capacity = 0;
            delete[] data;
        }
        data = nullptr;
        top = -1;
    }
};
