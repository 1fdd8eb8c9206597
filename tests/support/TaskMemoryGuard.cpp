#include "TaskMemoryGuard.h"

#include <cstring>

#include <windows.h>

namespace {

constexpr SIZE_T kPage = 4096;
constexpr DWORD kMagic = 0x4B475244;

// At the start of the pages that hold a handed-out block.
struct BlockRecord {
    DWORD magic;
    SIZE_T size;
    void* allocation;  // what the task allocator itself allocated
};

// The spy cannot have the allocator make a block larger (Wine's ignores the
// size PreAlloc answers), so it hands out blocks of its own: the end of
// committed pages, followed by a no-access page. The allocator's own block
// is kept to be freed with it.
BYTE* NewGuardedBlock(SIZE_T size, void* allocation) {
    const SIZE_T dataPages = (sizeof(BlockRecord) + size + kPage - 1) / kPage;
    BYTE* base =
        static_cast<BYTE*>(VirtualAlloc(nullptr, (dataPages + 1) * kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!base) return nullptr;
    DWORD old = 0;
    VirtualProtect(base + dataPages * kPage, kPage, PAGE_NOACCESS, &old);
    *reinterpret_cast<BlockRecord*>(base) = BlockRecord{kMagic, size, allocation};
    return base + dataPages * kPage - size;
}

BlockRecord* RecordOf(void* block) {
    if (!block) return nullptr;
    MEMORY_BASIC_INFORMATION region;
    if (!VirtualQuery(block, &region, sizeof(region)) || !region.AllocationBase) return nullptr;
    BlockRecord* record = static_cast<BlockRecord*>(region.AllocationBase);
    return record->magic == kMagic ? record : nullptr;
}

// The allocator's block, for it to free.
void* FreeGuardedBlock(BlockRecord* record) {
    void* allocation = record->allocation;
    record->magic = 0;
    VirtualFree(record, 0, MEM_RELEASE);
    return allocation;
}

// Between a Pre and its Post call, per thread.
thread_local SIZE_T t_pendingSize = 0;
thread_local BlockRecord* t_reallocated = nullptr;
thread_local BYTE* t_reallocatedBlock = nullptr;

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
        t_pendingSize = request;
        return request;
    }
    STDMETHODIMP_(void*) PostAlloc(void* actual) override {
        if (!actual) return nullptr;
        BYTE* block = NewGuardedBlock(t_pendingSize, actual);
        if (!block) return actual;
        InterlockedIncrement(&m_outstanding);
        return block;
    }
    STDMETHODIMP_(void*) PreFree(void* request, BOOL) override {
        BlockRecord* record = RecordOf(request);
        if (!record) return request;
        InterlockedDecrement(&m_outstanding);
        return FreeGuardedBlock(record);
    }
    STDMETHODIMP_(void) PostFree(BOOL) override {}

    STDMETHODIMP_(SIZE_T) PreRealloc(void* request, SIZE_T size, void** actualRequest, BOOL) override {
        t_pendingSize = size;
        t_reallocated = RecordOf(request);
        t_reallocatedBlock = static_cast<BYTE*>(request);
        *actualRequest = t_reallocated ? t_reallocated->allocation : request;
        return size;
    }
    STDMETHODIMP_(void*) PostRealloc(void* actual, BOOL) override {
        BlockRecord* old = t_reallocated;
        if (!old) {
            // Not ours: a fresh block when there was none before.
            if (!actual || t_reallocatedBlock) return actual;
            return PostAlloc(actual);
        }
        if (!actual) {
            if (t_pendingSize != 0) return nullptr;  // failed: the old block stays
            InterlockedDecrement(&m_outstanding);
            FreeGuardedBlock(old);
            return nullptr;
        }
        BYTE* block = NewGuardedBlock(t_pendingSize, actual);
        if (!block) return nullptr;
        memcpy(block, t_reallocatedBlock, old->size < t_pendingSize ? old->size : t_pendingSize);
        FreeGuardedBlock(old);
        return block;
    }

    STDMETHODIMP_(void*) PreGetSize(void* request, BOOL) override {
        BlockRecord* record = RecordOf(request);
        t_pendingSize = record ? record->size : 0;
        return record ? record->allocation : request;
    }
    STDMETHODIMP_(SIZE_T) PostGetSize(SIZE_T actual, BOOL) override { return t_pendingSize ? t_pendingSize : actual; }
    STDMETHODIMP_(void*) PreDidAlloc(void* request, BOOL) override {
        BlockRecord* record = RecordOf(request);
        return record ? record->allocation : request;
    }
    STDMETHODIMP_(int) PostDidAlloc(void*, BOOL, int actual) override { return actual; }
    STDMETHODIMP_(void) PreHeapMinimize() override {}
    STDMETHODIMP_(void) PostHeapMinimize() override {}

    LONG Outstanding() const { return m_outstanding; }

private:
    volatile LONG m_outstanding = 0;
};

GuardingSpy g_spy;

}  // namespace

TaskMemoryGuard::TaskMemoryGuard() : m_result(CoRegisterMallocSpy(&g_spy)) {}

TaskMemoryGuard::~TaskMemoryGuard() {
    if (SUCCEEDED(m_result)) CoRevokeMallocSpy();
}

LONG TaskMemoryGuard::Outstanding() const { return g_spy.Outstanding(); }
