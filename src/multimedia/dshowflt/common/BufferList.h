// A locked, singly linked list of CBuffer nodes that owns its nodes.
#pragma once

#include <dshowbase/CritSec.h>

#include "common/Buffer.h"

class CBufferList {
public:
    CBufferList();
    ~CBufferList();
    CBufferList(const CBufferList&) = delete;
    CBufferList& operator=(const CBufferList&) = delete;

    void AddHead(CBuffer* node);
    void AddTail(CBuffer* node);
    void InsertAfter(CBuffer* after, CBuffer* node);
    // Moves the other list's nodes in front of ours; the other ends empty.
    void PrependList(CBufferList* other);

    CBuffer* GetHead();
    CBuffer* RemoveHead();
    CBuffer* RemoveTail();
    void RemoveAll();

    // A buffer of at least n bytes of room, owned by the caller from now on:
    // the first node that is large enough, else the head grown, else a new
    // buffer; NULL when none can be had.
    CBuffer* TakeAtLeast(LONG n);

    LONG Count();
    void TraceList(const char* name);

private:
    // The list's own; the toolkit loader holds its lock while it takes this
    // one (the lock table: filter/KVFrmKeep.h).
    CCritSec m_lock;
    CBuffer* m_head;
    CBuffer* m_tail;
    LONG m_count;
};
