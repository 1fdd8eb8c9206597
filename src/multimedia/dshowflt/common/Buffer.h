// Growable byte buffers. CBaseBuffer takes its storage from the pair of
// allocation functions it is given; CBuffer keeps it on the run-time heap
// and can sit in a CBufferList; CHeapBuffer keeps storage and object on the
// process heap, so that one module of the process may free what another
// made. Growth is exact: callers that append in a loop reserve ahead.
#pragma once

#include <cstdlib>

#include <windows.h>
#include <oleauto.h>

class CBaseBuffer {
public:
    typedef void (*FreeFunction)(void* block);
    typedef void* (*ReallocFunction)(void* block, size_t bytes);

    CBaseBuffer(FreeFunction freeFunction, ReallocFunction reallocFunction);
    virtual ~CBaseBuffer();
    CBaseBuffer(const CBaseBuffer&) = delete;
    CBaseBuffer& operator=(const CBaseBuffer&) = delete;

    virtual void Free();
    // At least n bytes of room; exactly n when it has to grow. FALSE, with
    // everything as it was, when the storage cannot grow.
    virtual BOOL Reserve(LONG n);

    void Empty() { m_used = 0; }
    HRESULT SetData(const void* data, LONG n);
    HRESULT Append(const void* data, LONG n);
    HRESULT AppendAndGet(BYTE** data, LONG* length);
    HRESULT AppendByte(BYTE value);
    HRESULT ReserveExtra(LONG n);
    // Room for n more bytes; the caller writes there and counts them.
    HRESULT GetAppendPointer(BYTE** where, LONG n);

    // Text operations keep one terminating zero byte counted in the length.
    HRESULT AppendChar(char c);
    // The C run time's printf formatting; a format error (such as a wide
    // argument without a narrow form) gives E_INVALIDARG and adds nothing.
    HRESULT AppendFormat(const char* format, ...);
    HRESULT Format(const char* format, ...);
    HRESULT AppendText(const CBaseBuffer& other);
    HRESULT AppendWideString(const wchar_t* text, LONG length, UINT codePage);
    HRESULT SetWideString(const wchar_t* text, LONG length, UINT codePage);
    void DropTerminator();
    void TrimTrailingZeros();

    HRESULT ToWideChar(wchar_t* text, int units, UINT codePage) const;
    HRESULT ToBSTR(BSTR* text, UINT codePage);

    // Exchanges the storage with a buffer of the same allocator.
    HRESULT Swap(CBaseBuffer* other);

    BYTE* Data() const { return m_data; }
    LONG Length() const { return m_used; }
    LONG Capacity() const { return m_capacity; }

protected:
    HRESULT AppendFormatV(bool replace, const char* format, va_list args);
    HRESULT ConvertWide(const wchar_t* text, LONG length, UINT codePage, bool replace);
    HRESULT EnsureTerminated();

    BYTE* m_data;
    LONG m_used;
    LONG m_capacity;

private:
    FreeFunction m_free;
    ReallocFunction m_realloc;
};

class CBuffer : public CBaseBuffer {
public:
    CBuffer();
    ~CBuffer() override;

    void Free() override;

    // A second buffer owned by this one; NULL data or 0 bytes removes it.
    HRESULT SetAttached(const void* data, LONG n);
    HRESULT GetAttached(BYTE** data, LONG* length) const;
    HRESULT Swap(CBuffer* other);

    CBuffer* Next() const { return m_next; }

private:
    friend class CBufferList;

    CBuffer* m_next;
    CBuffer* m_attached;
};

class CHeapBuffer : public CBaseBuffer {
public:
    CHeapBuffer();

    // The objects themselves live on the process heap too.
    static void* operator new(size_t bytes);
    static void operator delete(void* block);
};

// Frees a pointer of the run-time heap when it goes out of scope.
class CAutoFree {
public:
    explicit CAutoFree(void* block) : m_block(block) {}
    ~CAutoFree() { free(m_block); }
    CAutoFree(const CAutoFree&) = delete;
    CAutoFree& operator=(const CAutoFree&) = delete;
    void* Get() const { return m_block; }

private:
    void* m_block;
};
