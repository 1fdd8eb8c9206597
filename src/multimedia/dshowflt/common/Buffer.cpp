/*
 * Keeps a growable block of bytes that serves both as raw data and as narrow text, with
 * conversions to and from wide strings. The base class does the work through a pair of free and
 * reallocate functions; the derived classes pick the C run time or the process heap, and one of
 * them also owns an optional attached buffer. Writers compute the new length first, then grow
 * through Reserve, and set m_used once the bytes are in place. Text carries its terminator inside
 * m_used, so text appends start on top of a final zero byte.
 */
#include "common/Buffer.h"

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/Win32Helpers.h"

namespace {

void RuntimeFree(void* block) { free(block); }
void* RuntimeRealloc(void* block, size_t bytes) { return realloc(block, bytes); }

// Accepts null as free does, so both pairs of functions can be used alike.
void ProcessHeapFree(void* block) {
    if (block) HeapFree(GetProcessHeap(), 0, block);
}
// HeapReAlloc needs an existing block, unlike realloc, so the first allocation of a buffer goes to
// HeapAlloc.
void* ProcessHeapRealloc(void* block, size_t bytes) {
    return block ? HeapReAlloc(GetProcessHeap(), 0, block, bytes) : HeapAlloc(GetProcessHeap(), 0, bytes);
}

// a + b as a buffer length, or -1 when it does not fit.
LONG SumOrInvalid(LONG a, LONG b) {
    // A negative operand gives -1 too, so calls can be nested and only the outermost result
    // tested. The limit is compared by subtraction because a + b itself could overflow.
    if (a < 0 || b < 0 || a > LONG_MAX - b) return -1;
    return a + b;
}

}  // namespace

// Nothing is allocated until the first growth, which calls the reallocate function with a null
// block; that function must accept one, and both must use the same heap.
CBaseBuffer::CBaseBuffer(FreeFunction freeFunction, ReallocFunction reallocFunction)
    : m_data(nullptr), m_used(0), m_capacity(0), m_free(freeFunction), m_realloc(reallocFunction) {}

CBaseBuffer::~CBaseBuffer() {
    if (m_data) m_free(m_data);
}

void CBaseBuffer::Free() {
    if (m_data) m_free(m_data);
    m_data = nullptr;
    m_used = 0;
    m_capacity = 0;
}

// Grows to exactly n bytes, with no slack, and never shrinks. Since m_capacity starts at 0, a
// request of zero or less returns early and the reallocate function only sees positive sizes.
BOOL CBaseBuffer::Reserve(LONG n) {
    if (n <= m_capacity) return TRUE;
    BYTE* grown = static_cast<BYTE*>(m_realloc(m_data, static_cast<size_t>(n)));
    // A failed reallocation leaves the old block valid, so m_data must not be overwritten before
    // this test.
    if (!grown) return FALSE;
    m_data = grown;
    m_capacity = n;
    return TRUE;
}

// Replaces the contents but keeps a larger capacity for reuse. Null data with a positive n gives n
// zero bytes; n = 0 empties the buffer.
HRESULT CBaseBuffer::SetData(const void* data, LONG n) {
    if (n < 0) return E_INVALIDARG;
    if (!Reserve(n)) return E_OUTOFMEMORY;
    if (n > 0) {
        if (data) {
            memmove(m_data, data, static_cast<size_t>(n));
        } else {
            memset(m_data, 0, static_cast<size_t>(n));
        }
    }
    m_used = n;
    return S_OK;
}

HRESULT CBaseBuffer::Append(const void* data, LONG n) {
    const LONG total = SumOrInvalid(m_used, n);
    if (total < 0) return E_INVALIDARG;
    // Bytes of our own storage (AppendAndGet hands it out) move with it.
    const uintptr_t source = reinterpret_cast<uintptr_t>(data);
    const uintptr_t own = reinterpret_cast<uintptr_t>(m_data);
    // The whole capacity is checked, not just the used part, and before Reserve, since growing may
    // move the block and leave the caller's pointer stale. The offset is then applied to the new
    // block.
    const bool inside = m_data && source >= own && source < own + static_cast<uintptr_t>(m_capacity);
    if (!Reserve(total)) return E_OUTOFMEMORY;
    if (inside) data = m_data + (source - own);
    if (n > 0) {
        if (data) {
            memmove(m_data + m_used, data, static_cast<size_t>(n));
        } else {
            memset(m_data + m_used, 0, static_cast<size_t>(n));
        }
    }
    m_used = total;
    return S_OK;
}

// The arguments go in as the bytes to append and come out as the whole contents. The pointer stays
// owned by the buffer and holds only until the storage is next moved or freed.
HRESULT CBaseBuffer::AppendAndGet(BYTE** data, LONG* length) {
    if (!data || !length) return E_POINTER;
    HRESULT hr = Append(*data, *length);
    if (FAILED(hr)) return hr;
    *data = m_data;
    *length = m_used;
    return S_OK;
}

HRESULT CBaseBuffer::AppendByte(BYTE value) { return Append(&value, 1); }

HRESULT CBaseBuffer::ReserveExtra(LONG n) {
    const LONG total = SumOrInvalid(m_used, n);
    if (total < 0) return E_INVALIDARG;
    return Reserve(total) ? S_OK : E_OUTOFMEMORY;
}

// m_used is left alone, so bytes written through the pointer are not yet part of the contents, and
// a later append would start at the same place.
HRESULT CBaseBuffer::GetAppendPointer(BYTE** where, LONG n) {
    HRESULT hr = ReserveExtra(n);
    if (FAILED(hr)) return hr;
    if (where) *where = m_data + m_used;
    return S_OK;
}

// Takes off one zero byte at most: 41 00 00 becomes 41 00 here, but 41 in TrimTrailingZeros.
// Neither releases storage.
void CBaseBuffer::DropTerminator() {
    if (m_used > 0 && m_data[m_used - 1] == 0) --m_used;
}

void CBaseBuffer::TrimTrailingZeros() {
    while (m_used > 0 && m_data[m_used - 1] == 0) --m_used;
}

HRESULT CBaseBuffer::EnsureTerminated() {
    if (m_used > 0 && m_data[m_used - 1] == 0) return S_OK;
    return AppendByte(0);
}

// Keeps the text terminated: "ab" with its zero has m_used 3, so base is 2, the character replaces
// the zero and m_used becomes 4. An empty buffer ends with 2.
HRESULT CBaseBuffer::AppendChar(char c) {
    LONG base = m_used;
    if (base > 0 && m_data[base - 1] == 0) --base;
    const LONG total = SumOrInvalid(base, 2);
    if (total < 0) return E_INVALIDARG;
    if (!Reserve(total)) return E_OUTOFMEMORY;
    m_data[base] = static_cast<BYTE>(c);
    m_data[base + 1] = 0;
    m_used = total;
    return S_OK;
}

HRESULT CBaseBuffer::AppendFormatV(bool replace, const char* format, va_list args) {
    if (!format) return E_POINTER;
    // The C run time's own formatter: it reports a wide argument without a
    // narrow form, where the C99 one drops the text and carries on.
    va_list measure;
    // Measuring consumes an argument list, and the formatting below needs args unread.
    va_copy(measure, args);
    const int length = _vscprintf(format, measure);
    va_end(measure);
    if (length < 0) return E_INVALIDARG;

    LONG base = replace ? 0 : m_used;
    if (base > 0 && m_data[base - 1] == 0) --base;
    // With "ab" and its zero stored and a formatted length of 3, base is 2 and total is 2 + 3 + 1
    // = 6.
    const LONG total = SumOrInvalid(base, SumOrInvalid(length, 1));
    if (total < 0) return E_INVALIDARG;
    if (!Reserve(total)) return E_OUTOFMEMORY;
    if (_vsnprintf(reinterpret_cast<char*>(m_data + base), static_cast<size_t>(length) + 1, format, args) != length) {
        return E_INVALIDARG;
    }
    m_used = total;
    return S_OK;
}

HRESULT CBaseBuffer::AppendFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    HRESULT hr = AppendFormatV(false, format, args);
    va_end(args);
    return hr;
}

HRESULT CBaseBuffer::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    HRESULT hr = AppendFormatV(true, format, args);
    va_end(args);
    return hr;
}

HRESULT CBaseBuffer::AppendText(const CBaseBuffer& other) {
    LONG base = m_used;
    if (base > 0 && m_data[base - 1] == 0) --base;
    const LONG adding = other.m_used;
    const bool terminated = adding > 0 && other.m_data[adding - 1] == 0;
    // Everything is reserved first, so that a failure changes nothing.
    const LONG total = SumOrInvalid(base, SumOrInvalid(adding, terminated ? 0 : 1));
    if (total < 0) return E_INVALIDARG;
    if (!Reserve(total)) return E_OUTOFMEMORY;
    // A buffer can be appended to itself: other.m_data is read after Reserve, so it follows a
    // moved block, and memmove copes with the overlap. "ab" with its zero becomes "abab" with one
    // zero, m_used 5.
    if (adding > 0) memmove(m_data + base, other.m_data, static_cast<size_t>(adding));
    if (!terminated) m_data[total - 1] = 0;
    m_used = total;
    return S_OK;
}

// A negative length means zero-terminated text, and its terminator is converted as well. A length
// of 0 adds no text, but the result is still terminated.
HRESULT CBaseBuffer::ConvertWide(const wchar_t* text, LONG length, UINT codePage, bool replace) {
    if (!text) return E_POINTER;
    if (length < 0) length = static_cast<LONG>(wcslen(text)) + 1;
    // Refuses 2^30 units or more, so that 2 * length below stays within a LONG.
    if (length & 0x40000000) return E_INVALIDARG;
    LONG base = replace ? 0 : m_used;
    if (base > 0 && m_data[base - 1] == 0) --base;

    int produced = 0;
    if (length > 0) {
        // Two bytes a unit, or what the conversion measures when that is
        // more: a UTF-8 unit may need 3 bytes.
        const int needed = WideCharToMultiByte(codePage, 0, text, length, nullptr, 0, nullptr, nullptr);
        if (needed <= 0) return HResultFromLastError();
        // Three ASCII units measure 3 bytes and get room for 6; a lone euro sign in UTF-8 measures
        // 3 and gets 3, as two would be too few.
        const LONG room = needed > 2 * length ? needed : 2 * length;
        const LONG total = SumOrInvalid(base, room);
        if (total < 0) return E_INVALIDARG;
        if (!Reserve(total)) return E_OUTOFMEMORY;
        produced = WideCharToMultiByte(codePage, 0, text, length, reinterpret_cast<char*>(m_data + base),
                                       m_capacity - base, nullptr, nullptr);
        if (produced <= 0) return HResultFromLastError();
    }
    m_used = base + produced;
    // A terminator that cannot be had leaves the text unterminated.
    EnsureTerminated();
    return S_OK;
}

HRESULT CBaseBuffer::AppendWideString(const wchar_t* text, LONG length, UINT codePage) {
    return ConvertWide(text, length, codePage, false);
}

HRESULT CBaseBuffer::SetWideString(const wchar_t* text, LONG length, UINT codePage) {
    return ConvertWide(text, length, codePage, true);
}

HRESULT CBaseBuffer::ToWideChar(wchar_t* text, int units, UINT codePage) const {
    if (!text) return E_POINTER;
    // No units at all would make the conversion only measure, and succeed.
    if (units < 1) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    // MultiByteToWideChar fails on a zero length, so an empty buffer is answered here with an
    // empty string.
    if (m_used == 0) {
        text[0] = L'\0';
        return S_OK;
    }
    if (MultiByteToWideChar(codePage, 0, reinterpret_cast<const char*>(m_data), m_used, text, units) == 0) {
        return HResultFromLastError();
    }
    return S_OK;
}

// Not const, because the buffer itself may gain a terminator. On success the caller owns the
// string and releases it with SysFreeString.
HRESULT CBaseBuffer::ToBSTR(BSTR* text, UINT codePage) {
    if (!text) return E_POINTER;
    *text = nullptr;
    HRESULT hr = EnsureTerminated();
    if (FAILED(hr)) return hr;
    const char* narrow = reinterpret_cast<const char*>(m_data);
    const int units = MultiByteToWideChar(codePage, 0, narrow, m_used, nullptr, 0);
    if (units <= 0) return HResultFromLastError();
    // units counts the terminator, and SysAllocStringLen adds room for one itself. "ab" with its
    // zero gives units 3 and a string of length 2, and the second conversion fills all 3.
    BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(units - 1));
    if (!result) return E_OUTOFMEMORY;
    if (MultiByteToWideChar(codePage, 0, narrow, m_used, result, units) == 0) {
        hr = HResultFromLastError();
        SysFreeString(result);
        return hr;
    }
    *text = result;
    return S_OK;
}

// Exchanges the blocks without copying bytes, so pointers into either one stay valid but now
// belong to the other buffer.
HRESULT CBaseBuffer::Swap(CBaseBuffer* other) {
    if (!other) return E_POINTER;
    // Storage must go back to the allocator it came from.
    if (other->m_free != m_free || other->m_realloc != m_realloc) return E_INVALIDARG;
    BYTE* data = m_data;
    const LONG used = m_used;
    const LONG capacity = m_capacity;
    m_data = other->m_data;
    m_used = other->m_used;
    m_capacity = other->m_capacity;
    other->m_data = data;
    other->m_used = used;
    other->m_capacity = capacity;
    return S_OK;
}

CBuffer::CBuffer() : CBaseBuffer(RuntimeFree, RuntimeRealloc), m_next(nullptr), m_attached(nullptr) {}

CBuffer::~CBuffer() {
    // Leaves m_data null, so the base destructor that follows does not free the block again. An
    // attachment is a CBuffer too, so deleting it also deletes its own attachment.
    CBaseBuffer::Free();
    delete m_attached;
}

void CBuffer::Free() {
    CBaseBuffer::Free();
    delete m_attached;
    m_attached = nullptr;
}

HRESULT CBuffer::SetAttached(const void* data, LONG n) {
    // Null data removes the attachment whatever n is, unlike SetData, where null asks for zero
    // bytes.
    if (!data || n == 0) {
        delete m_attached;
        m_attached = nullptr;
        return S_OK;
    }
    // Refused before anything is made: a failure leaves no empty attachment.
    if (n < 0) return E_INVALIDARG;
    if (!m_attached) {
        m_attached = new (std::nothrow) CBuffer();
        if (!m_attached) return E_OUTOFMEMORY;
    }
    return m_attached->SetData(data, n);
}

HRESULT CBuffer::GetAttached(BYTE** data, LONG* length) const {
    if (data) *data = m_attached ? m_attached->Data() : nullptr;
    if (length) *length = m_attached ? m_attached->Length() : 0;
    return S_OK;
}

// The attachment travels with the data, after the base exchange has succeeded; m_next stays with
// each object.
HRESULT CBuffer::Swap(CBuffer* other) {
    if (!other) return E_POINTER;
    HRESULT hr = CBaseBuffer::Swap(other);
    if (FAILED(hr)) return hr;
    CBuffer* attached = m_attached;
    m_attached = other->m_attached;
    other->m_attached = attached;
    return S_OK;
}

CHeapBuffer::CHeapBuffer() : CBaseBuffer(ProcessHeapFree, ProcessHeapRealloc) {}

// Puts the object itself on the process heap, like its storage; operator delete must release it
// there. HeapAlloc reports failure by null, which is turned into the exception an ordinary new
// throws.
void* CHeapBuffer::operator new(size_t bytes) {
    void* block = HeapAlloc(GetProcessHeap(), 0, bytes);
    if (!block) throw std::bad_alloc();
    return block;
}

void CHeapBuffer::operator delete(void* block) { ProcessHeapFree(block); }
