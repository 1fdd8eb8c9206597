/*
 * Keeps CBuffer nodes in a chain threaded through their own m_next, with head, tail and count
 * changed together under m_lock. A node handed in belongs to the list until RemoveHead, RemoveTail
 * or TakeAtLeast unlinks it and passes it to the caller; RemoveAll, which the destructor runs,
 * deletes what is left. GetHead lends its node without unlinking it.
 */
#include "common/BufferList.h"

#include <new>

#include "common/Trace.h"

CBufferList::CBufferList() : m_head(nullptr), m_tail(nullptr), m_count(0) {}

CBufferList::~CBufferList() { RemoveAll(); }

void CBufferList::AddHead(CBuffer* node) {
    if (!node) return;
    CAutoLock lock(&m_lock);
    node->m_next = m_head;
    m_head = node;
    if (!m_tail) m_tail = node;
    ++m_count;
}

void CBufferList::AddTail(CBuffer* node) {
    if (!node) return;
    CAutoLock lock(&m_lock);
    node->m_next = nullptr;
    if (m_tail) {
        m_tail->m_next = node;
    } else {
        m_head = node;
    }
    m_tail = node;
    ++m_count;
}

void CBufferList::InsertAfter(CBuffer* after, CBuffer* node) {
    if (!after || !node) return;
    CAutoLock lock(&m_lock);
    node->m_next = after->m_next;
    after->m_next = node;
    if (m_tail == after) m_tail = node;
    ++m_count;
}

void CBufferList::PrependList(CBufferList* other) {
    // A list put in front of itself would become a ring.
    if (!other || other == this) return;
    CAutoLock lock(&m_lock);
    CAutoLock otherLock(&other->m_lock);
    if (!other->m_head) return;
    // The other list's tail is set whenever its head is, so the test above covers this dereference
    // too.
    other->m_tail->m_next = m_head;
    m_head = other->m_head;
    if (!m_tail) m_tail = other->m_tail;
    m_count += other->m_count;
    other->m_head = nullptr;
    other->m_tail = nullptr;
    other->m_count = 0;
}

CBuffer* CBufferList::GetHead() {
    CAutoLock lock(&m_lock);
    return m_head;
}

CBuffer* CBufferList::RemoveHead() {
    CAutoLock lock(&m_lock);
    CBuffer* node = m_head;
    if (!node) return nullptr;
    m_head = node->m_next;
    // Head and tail become null together; a stale tail would make the next AddTail link onto a
    // node that has left.
    if (!m_head) m_tail = nullptr;
    node->m_next = nullptr;
    --m_count;
    return node;
}

CBuffer* CBufferList::RemoveTail() {
    CAutoLock lock(&m_lock);
    CBuffer* node = m_tail;
    if (!node) return nullptr;
    if (m_head == node) {
        m_head = nullptr;
        m_tail = nullptr;
    } else {
        // Nodes hold no back link, so the new tail is found by walking from the head, and the cost
        // grows with the list.
        CBuffer* before = m_head;
        while (before->m_next != node) before = before->m_next;
        before->m_next = nullptr;
        m_tail = before;
    }
    --m_count;
    return node;
}

void CBufferList::RemoveAll() {
    CAutoLock lock(&m_lock);
    while (m_head) {
        CBuffer* node = m_head;
        m_head = node->m_next;
        delete node;
    }
    m_tail = nullptr;
    m_count = 0;
}

// With capacities 10, 50, 30 and n = 40, the 50 is unlinked and 10, 30 remain. With n = 60 nothing
// fits, so the head grows from 10 to 60 and is taken.
CBuffer* CBufferList::TakeAtLeast(LONG n) {
    CAutoLock lock(&m_lock);
    CBuffer* before = nullptr;
    for (CBuffer* node = m_head; node; before = node, node = node->m_next) {
        if (node->Capacity() < n) continue;
        if (before) {
            before->m_next = node->m_next;
        } else {
            m_head = node->m_next;
        }
        // When the only node is taken, before is null and the tail is cleared with the head.
        if (m_tail == node) m_tail = before;
        node->m_next = nullptr;
        --m_count;
        return node;
    }
    if (!m_head) {
        CBuffer* fresh = new (std::nothrow) CBuffer();
        if (!fresh) return nullptr;
        if (!fresh->Reserve(n)) {
            delete fresh;
            return nullptr;
        }
        return fresh;
    }
    // If growth fails, the head stays in the list as it was. RemoveHead enters m_lock again, which
    // a critical section allows the thread that holds it.
    if (!m_head->Reserve(n)) return nullptr;
    return RemoveHead();
}

LONG CBufferList::Count() {
    CAutoLock lock(&m_lock);
    return m_count;
}

void CBufferList::TraceList(const char* name) {
    if (!IsTraceEnabled()) return;
    CAutoLock lock(&m_lock);
    if (!m_head) {
        Trace("\n%s.TraceList(%p): <EMPTY>", name, static_cast<void*>(this));
        return;
    }
    Trace("\n%s.TraceList(%p):", name, static_cast<void*>(this));
    for (CBuffer* node = m_head; node; node = node->m_next) {
        Trace("\n          %p(%p, %d)", static_cast<void*>(node), static_cast<void*>(node->Data()),
              static_cast<int>(node->Capacity()));
    }
}
