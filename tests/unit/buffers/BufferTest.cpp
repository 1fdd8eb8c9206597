// CBuffer's attached buffer and swap, CHeapBuffer's objects and storage on
// the process heap, and CAutoFree.
#include <climits>
#include <string>

#include <malloc.h>

#include <gtest/gtest.h>

#include "TestBuffers.h"
#include "common/BufferList.h"

using namespace std::string_literals;

namespace {

// Whether a block is allocated on the process heap, by walking it.
bool BusyOnProcessHeap(const void* block) {
    HANDLE heap = GetProcessHeap();
    bool busy = false;
    // Keeps other threads from changing the heap between two HeapWalk calls. The address is only
    // compared and not read, so a pointer to released memory may be passed.
    HeapLock(heap);
    PROCESS_HEAP_ENTRY entry = {};
    while (HeapWalk(heap, &entry)) {
        if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) && entry.lpData == block) busy = true;
    }
    HeapUnlock(heap);
    return busy;
}

// Whether a block is allocated on the run-time heap.
bool InUseOnRuntimeHeap(const void* block) {
    // A null _pentry starts the walk at the first entry. It ends at any result other than _HEAPOK,
    // the end of the heap included, and a block not met by then counts as not in use.
    _HEAPINFO info = {};
    bool used = false;
    while (_heapwalk(&info) == _HEAPOK) {
        if (info._pentry == block && info._useflag == _USEDENTRY) used = true;
    }
    return used;
}

std::string Attached(const CBuffer& b) {
    // Neither start value is a possible answer, so a GetAttached that leaves its outputs alone
    // can't pass as an empty attachment. The bytes have no terminator, hence the explicit length
    // below.
    BYTE* data = reinterpret_cast<BYTE*>(1);
    LONG length = -1;
    EXPECT_EQ(b.GetAttached(&data, &length), S_OK);
    if (!data) {
        EXPECT_EQ(length, 0);
        return "<none>";
    }
    return std::string(reinterpret_cast<const char*>(data), length);
}

const BYTE* AttachedData(const CBuffer& b) {
    BYTE* data = nullptr;
    b.GetAttached(&data, nullptr);
    return data;
}

// ------------------------------------------------------------- Attached

TEST(AttachedBufferTest, SetAttachedCopiesAndReplaces) {
    CBuffer b;
    EXPECT_EQ(Attached(b), "<none>");

    const char source[] = "xyz";
    ASSERT_EQ(b.SetAttached(source, 3), S_OK);
    EXPECT_EQ(Attached(b), "xyz");
    EXPECT_NE(AttachedData(b), reinterpret_cast<const BYTE*>(source));
    // The attachment is kept apart from the buffer's own contents, which stay empty.
    EXPECT_EQ(b.Length(), 0);

    ASSERT_EQ(b.SetAttached("pq", 2), S_OK);
    // Shorter than before: a length left at 3 would show a third byte here.
    EXPECT_EQ(Attached(b), "pq");

    LONG length = 0;
    EXPECT_EQ(b.GetAttached(nullptr, &length), S_OK);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(b.GetAttached(nullptr, nullptr), S_OK);
}

TEST(AttachedBufferTest, NoDataOrNoBytesRemovesTheAttachment) {
    struct Removal {
        const void* data;
        LONG n;
    };
    for (const Removal& r : {Removal{nullptr, 3}, Removal{"x", 0}, Removal{nullptr, 0}}) {
        SCOPED_TRACE(r.n);
        CBuffer b;
        ASSERT_EQ(b.SetAttached("xyz", 3), S_OK);
        const BYTE* storage = AttachedData(b);
        // Shows that the walk can find the block at all; otherwise the check for its absence
        // further down would mean nothing.
        ASSERT_TRUE(InUseOnRuntimeHeap(storage));

        const HRESULT hr = b.SetAttached(r.data, r.n);
        // Looked at before anything else can take the block again.
        EXPECT_FALSE(InUseOnRuntimeHeap(storage));
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(Attached(b), "<none>");
    }
}

TEST(AttachedBufferTest, AttachmentThatCannotGrowStaysAsItWas) {
    CBuffer b;
    ASSERT_EQ(b.SetAttached("xy", 2), S_OK);
    const BYTE* storage = AttachedData(b);

    // No 32-bit process has room for this; nothing is read before the reservation.
    EXPECT_EQ(b.SetAttached("x", LONG_MAX), E_OUTOFMEMORY);
    EXPECT_EQ(Attached(b), "xy");
    // The same address as before: the old storage was neither moved nor replaced on the way to the
    // failure.
    EXPECT_EQ(AttachedData(b), storage);
}

// A negative count is refused, and a buffer without an attachment gets none.
TEST(AttachedBufferTest, ANegativeCountIsRefusedAndMakesNoAttachment) {
    CBuffer b;
    EXPECT_EQ(b.SetAttached("x", -1), E_INVALIDARG);
    EXPECT_EQ(Attached(b), "<none>");
    ASSERT_EQ(b.SetAttached("xy", 2), S_OK);
    // The refusal leaves the existing attachment in place, unlike a count of 0, which removes it.
    EXPECT_EQ(b.SetAttached("x", -1), E_INVALIDARG);
    EXPECT_EQ(Attached(b), "xy");
}

TEST(AttachedBufferTest, FreeAndDestructorReleaseStorageAndAttachment) {
    CBuffer* b = new CBuffer();
    Fill(*b, "abc");
    ASSERT_EQ(b->SetAttached("xyz", 3), S_OK);
    const BYTE* storage = b->Data();
    const BYTE* attached = AttachedData(*b);

    // Free is virtual: through the base the attachment goes too.
    static_cast<CBaseBuffer*>(b)->Free();
    EXPECT_FALSE(InUseOnRuntimeHeap(storage));
    EXPECT_FALSE(InUseOnRuntimeHeap(attached));
    EXPECT_EQ(b->Data(), nullptr);
    EXPECT_EQ(b->Length(), 0);
    EXPECT_EQ(b->Capacity(), 0);
    EXPECT_EQ(Attached(*b), "<none>");

    // An emptied buffer can be filled again. Now the destructor has to release both blocks, with
    // no Free before it.
    Fill(*b, "def");
    ASSERT_EQ(b->SetAttached("uvw", 3), S_OK);
    storage = b->Data();
    attached = AttachedData(*b);
    delete static_cast<CBaseBuffer*>(b);
    EXPECT_FALSE(InUseOnRuntimeHeap(storage));
    EXPECT_FALSE(InUseOnRuntimeHeap(attached));
}

TEST(AttachedBufferTest, SwapExchangesStorageAndAttachmentsButNotTheLinks) {
    CBufferList first;
    CBufferList second;
    CBuffer* a = new CBuffer();
    CBuffer* follower = new CBuffer();
    CBuffer* b = new CBuffer();
    first.AddTail(a);
    first.AddTail(follower);
    second.AddTail(b);
    Fill(*a, "abc");
    ASSERT_EQ(a->SetAttached("A", 1), S_OK);
    Fill(*b, "wxyz");
    const Snapshot aBefore(*a);
    const Snapshot bBefore(*b);

    EXPECT_EQ(a->Swap(b), S_OK);
    // A snapshot includes the data address, so equality shows that the storage changed hands and
    // was not copied.
    EXPECT_EQ(Snapshot(*a), bBefore);
    EXPECT_EQ(Snapshot(*b), aBefore);
    EXPECT_EQ(Attached(*a), "<none>");
    EXPECT_EQ(Attached(*b), "A");
    // The links belong to the place in the list. Had they been exchanged, follower would hang
    // behind b, and the second list would delete a node of the first.
    EXPECT_EQ(a->Next(), follower);
    EXPECT_EQ(b->Next(), nullptr);

    EXPECT_EQ(a->Swap(nullptr), E_POINTER);
    EXPECT_EQ(Snapshot(*a), bBefore);
}

// ---------------------------------------------------------- Process heap

TEST(HeapBufferTest, ObjectAndStorageLiveOnTheProcessHeap) {
    HANDLE heap = GetProcessHeap();
    CHeapBuffer* b = new CHeapBuffer();
    EXPECT_TRUE(HeapValidate(heap, 0, b));
    EXPECT_GE(HeapSize(heap, 0, b), sizeof(CHeapBuffer));

    const std::string bytes(100, 'k');
    Fill(*b, bytes);
    EXPECT_TRUE(HeapValidate(heap, 0, b->Data()));
    EXPECT_GE(HeapSize(heap, 0, b->Data()), 100u);

    // Growing past the first 100 bytes may move the storage, but it has to stay on this heap and
    // keep its contents.
    ASSERT_TRUE(b->Reserve(5000));
    EXPECT_TRUE(HeapValidate(heap, 0, b->Data()));
    EXPECT_GE(HeapSize(heap, 0, b->Data()), 5000u);
    EXPECT_EQ(Bytes(*b), bytes);

    const void* storage = b->Data();
    b->Free();
    EXPECT_FALSE(BusyOnProcessHeap(storage));

    Fill(*b, "again");
    storage = b->Data();
    const void* object = b;
    // Confirms that the walk sees the object before its absence is tested below. The address is
    // kept apart because b may not be used after the delete.
    ASSERT_TRUE(BusyOnProcessHeap(object));
    // Deleting through the base must still reach the derived class, so that the object and its
    // storage both go back to the process heap.
    delete static_cast<CBaseBuffer*>(b);
    EXPECT_FALSE(BusyOnProcessHeap(object));
    EXPECT_FALSE(BusyOnProcessHeap(storage));
}

// ------------------------------------------------------------- CAutoFree

TEST(BufferAutoFreeTest, FreesItsPointerWhenItGoesOutOfScope) {
    void* block = malloc(32);
    ASSERT_TRUE(InUseOnRuntimeHeap(block));
    {
        CAutoFree holder(block);
        EXPECT_EQ(holder.Get(), block);
        EXPECT_TRUE(InUseOnRuntimeHeap(block));
    }
    EXPECT_FALSE(InUseOnRuntimeHeap(block));

    // Holds nothing; its destructor runs at the end of the test and has to cope with a null
    // pointer.
    CAutoFree nothing(nullptr);
    EXPECT_EQ(nothing.Get(), nullptr);
}

}  // namespace
