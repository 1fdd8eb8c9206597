// A small ring of static text buffers used in turn: a text stays valid until
// the ring has handed out all its buffers once more. No lock, by design:
// callers use a text at once, in one trace line.
#pragma once

#include <windows.h>

template <int Count, int Size, class Char = char>
class CTextRing {
public:
    static_assert((Count & (Count - 1)) == 0, "the counter wraps onto the same buffer only for powers of two");
    static constexpr int kSize = Size;

    Char* Next() { return m_buffers[static_cast<ULONG>(InterlockedIncrement(&m_next) - 1) % Count]; }

private:
    Char m_buffers[Count][Size];
    volatile LONG m_next;
};
