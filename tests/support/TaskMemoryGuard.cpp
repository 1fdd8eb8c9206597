#include "TaskMemoryGuard.h"

#include <cstdint>
#include <cstring>

#include <windows.h>

namespace {

constexpr SIZE_T kPage = 4096;
constexpr DWORD kMagic = 0x4B475244;  // "DRGK"

// Kept right before the block handed out.
struct BlockRecord {
    DWORD magic;
    SIZE_T size;
    BYTE* actual;
    BYTE* guard;
};
constexpr SIZE_T kRecordBytes = (sizeof(BlockRecord) + 15) & ~static_cast<SIZE_T>(15);
// Room for the record, the block and a whole no-access page behind it.
constexpr SIZE_T kOverhead = kRecordBytes + 2 * kPage;

BlockRecord* RecordOf(void* block) {
    if (!block) return nullptr;
    BlockRecord* record = reinterpret_cast<BlockRecord*>(static_cast<BYTE*>(block) - sizeof(BlockRecord));
    return record->magic == kMagic ? record : nullptr;
}

void Protect(BYTE* page, DWORD protection) {
    DWORD old = 0;
    VirtualProtect(page, kPage, protection, &old);
}

// Where a block of `size` bytes lies in an allocation made `size +
// kOverhead` large: it ends at a page boundary, with room for its record.
BYTE* Placement(BYTE* actual, SIZE_T size) {
    const uintptr_t end = reinterpret_cast<uintptr_t>(actual) + kRecordBytes + size;
    return reinterpret_cast<BYTE*>((end + kPage - 1) & ~(kPage - 1)) - size;
}

// Writes the block's record and closes the page after it.
BYTE* Seal(BYTE* actual, BYTE* block, SIZE_T size) {
    BlockRecord* record = reinterpret_cast<BlockRecord*>(block - sizeof(BlockRecord));
    *record = BlockRecord{kMagic, size, actual, block + size};
    Protect(block + size, PAGE_NOACCESS);
    return block;
}

BYTE* Place(BYTE* actual, SIZE_T size) { return Seal(actual, Placement(actual, size), size); }

// Opens the page behind a block again; the actual allocation.
BYTE* OpenGuard(BlockRecord* record) {
    Protect(record->guard, PAGE_READWRITE);
    record->magic = 0;
    return record->actual;
}

class GuardingSpy : public IMallocSpy {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMallocSpy)) {
            *ppv = static_cast<IMallocSpy*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // A static object: COM's references do not own it.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP_(SIZE_T) PreAlloc(SIZE_T request) override {
        m_pending = request;
        return request + kOverhead;
    }
    STDMETHODIMP_(void*) PostAlloc(void* actual) override {
        if (!actual) return nullptr;
        InterlockedIncrement(&m_outstanding);
        return Place(static_cast<BYTE*>(actual), m_pending);
    }
    STDMETHODIMP_(void*) PreFree(void* request, BOOL) override {
        BlockRecord* record = RecordOf(request);
        if (!record) return request;
        InterlockedDecrement(&m_outstanding);
        return OpenGuard(record);
    }
    STDMETHODIMP_(void) PostFree(BOOL) override {}

    STDMETHODIMP_(SIZE_T) PreRealloc(void* request, SIZE_T size, void** actualRequest, BOOL) override {
        BlockRecord* record = RecordOf(request);
        m_pending = size;
        if (record) {
            m_realloc = Realloc::Ours;
            m_reallocOld = *record;
            *actualRequest = OpenGuard(record);
        } else {
            m_realloc = request ? Realloc::Foreign : Realloc::Fresh;
            *actualRequest = request;
            if (request) return size;
        }
        // A size of 0 frees the block.
        return size == 0 ? 0 : size + kOverhead;
    }
    STDMETHODIMP_(void*) PostRealloc(void* actual, BOOL) override {
        if (m_realloc == Realloc::Foreign) return actual;
        BYTE* moved = static_cast<BYTE*>(actual);
        if (m_realloc == Realloc::Fresh) {
            if (!moved) return nullptr;
            InterlockedIncrement(&m_outstanding);
            return Place(moved, m_pending);
        }
        if (!moved) {
            if (m_pending == 0) {
                InterlockedDecrement(&m_outstanding);
            } else {
                Place(m_reallocOld.actual, m_reallocOld.size);  // failed: the old block stays
            }
            return nullptr;
        }
        // The allocator kept the bytes at their old distance from the start.
        const SIZE_T offset = static_cast<SIZE_T>(m_reallocOld.guard - m_reallocOld.size - m_reallocOld.actual);
        BYTE* block = Placement(moved, m_pending);
        memmove(block, moved + offset, m_reallocOld.size < m_pending ? m_reallocOld.size : m_pending);
        return Seal(moved, block, m_pending);
    }

    STDMETHODIMP_(void*) PreGetSize(void* request, BOOL) override {
        BlockRecord* record = RecordOf(request);
        m_sizeOf = record ? record->size : 0;
        return record ? record->actual : request;
    }
    STDMETHODIMP_(SIZE_T) PostGetSize(SIZE_T actual, BOOL) override { return m_sizeOf ? m_sizeOf : actual; }
    STDMETHODIMP_(void*) PreDidAlloc(void* request, BOOL) override {
        BlockRecord* record = RecordOf(request);
        return record ? record->actual : request;
    }
    STDMETHODIMP_(int) PostDidAlloc(void*, BOOL, int actual) override { return actual; }
    STDMETHODIMP_(void) PreHeapMinimize() override {}
    STDMETHODIMP_(void) PostHeapMinimize() override {}

    LONG Outstanding() const { return m_outstanding; }

private:
    // The allocator calls the spy under its own lock: one call pair at a time.
    SIZE_T m_pending = 0;
    enum class Realloc { Foreign, Ours, Fresh } m_realloc = Realloc::Foreign;
    BlockRecord m_reallocOld = {};
    SIZE_T m_sizeOf = 0;
    volatile LONG m_outstanding = 0;
};

GuardingSpy g_spy;

}  // namespace

TaskMemoryGuard::TaskMemoryGuard() : m_result(CoRegisterMallocSpy(&g_spy)) {}

TaskMemoryGuard::~TaskMemoryGuard() {
    if (SUCCEEDED(m_result)) CoRevokeMallocSpy();
}

LONG TaskMemoryGuard::Outstanding() const { return g_spy.Outstanding(); }
