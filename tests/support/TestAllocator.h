// An allocator for buffers (CBaseBuffer's pair of functions) that can be
// told to fail and tracks every block, and CTestBuffer, a buffer over it.
// A block that grows always moves and the old one is overwritten before it
// is freed, so that a pointer kept into old storage reads garbage.
//
//   TestAllocator::Reset();  TestAllocator::Allow(2);   // two allocations, then failures
//   CTestBuffer buffer;  ...  TestAllocator::LiveBlocks()
#pragma once

#include <cstdlib>
#include <cstring>
#include <map>

#include "common/Buffer.h"

// Every block is tracked, so that leaks and frees of blocks it never handed
// out show.
class TestAllocator {
public:
    static void Reset() {
        State& s = state();
        s.live.clear();
        s.remaining = -1;
        s.attempts = 0;
        s.badFrees = 0;
    }
    // The next n allocations succeed and every later one fails; -1: no limit.
    static void Allow(int n) { state().remaining = n; }
    static int Attempts() { return state().attempts; }
    static size_t LiveBlocks() { return state().live.size(); }
    static int BadFrees() { return state().badFrees; }

    static void Free(void* block) {
        State& s = state();
        auto it = s.live.find(block);
        if (it == s.live.end()) {
            ++s.badFrees;
            return;
        }
        Poison(it->first, it->second);
        s.live.erase(it);
        free(block);
    }

    static void* Realloc(void* block, size_t bytes) {
        State& s = state();
        ++s.attempts;
        if (s.remaining == 0) return nullptr;
        if (s.remaining > 0) --s.remaining;
        size_t old = 0;
        if (block) {
            auto it = s.live.find(block);
            if (it == s.live.end()) {
                ++s.badFrees;
                return nullptr;
            }
            old = it->second;
        }
        void* grown = malloc(bytes ? bytes : 1);
        if (!grown) return nullptr;
        if (block) {
            memcpy(grown, block, old < bytes ? old : bytes);
            Free(block);
        }
        s.live[grown] = bytes;
        return grown;
    }

private:
    struct State {
        std::map<void*, size_t> live;
        int remaining = -1;
        int attempts = 0;
        int badFrees = 0;
    };
    static State& state() {
        static State s;
        return s;
    }
    static void Poison(void* block, size_t bytes) { memset(block, 0xDD, bytes); }
};

class CTestBuffer : public CBaseBuffer {
public:
    CTestBuffer() : CBaseBuffer(TestAllocator::Free, TestAllocator::Realloc) {}
};
