// The debug memory tracker: a process-wide register of live allocations,
// handles and foreign memory blocks, each with the source position that
// registered it, for finding leaks. Misuse (releasing what is unknown, or
// with the wrong kind of release) is reported to the debugger output; a dump
// lists what is still registered, to a text file or to the debugger output.
// Any thread may call; the register has one lock, made on first use.
#pragma once

#include <windows.h>

// What a record holds, and the kinds of release.
enum MemDumpKind : int {
    MEMDUMP_HANDLE = 0,  // a handle or a socket
    MEMDUMP_FAR = 1,     // a block of the run-time heap
    MEMDUMP_GLOBAL = 2,  // a block from elsewhere
};

// Source file names are kept to this many characters.
constexpr int kMemDumpFileCharacters = 259;
// Formatted report texts are kept to this many characters.
constexpr int kMemDumpTextCharacters = 4095;

// One live item.
struct MemDumpItem {
    const void* address;  // or the handle or socket value
    unsigned size;        // bytes as registered; 0 for handles and foreign blocks
    int line;
    char file[kMemDumpFileCharacters + 1];
    int kind;
    unsigned allocationIndex;  // the allocation counter when registered
    MemDumpItem* next;
};

// Makes the lock now (the operations make it themselves when needed).
void InitMemDump();
// Tracking is on while more calls enabled it than disabled it; it starts
// enabled once. Calls nest.
void EnableMemDump(BOOL enable);
BOOL IsMemDumpEnabled();

// 1 registered, 0 no memory for the record.
int AllocMemDumpItem(int kind, const void* address, unsigned size, int line, const char* file);
// 1 removed (with a report when the kinds differ), 0 the address is unknown
// (reported).
int RemoveMemDumpItem(int kind, const void* address, int line, const char* file);
// Moves the record of a reallocated run-time block to its new address and
// size with a new allocation index, keeping its kind; reports a block that
// is unknown or not of the run-time heap.
void ReallocMemDumpItem(const void* oldAddress, const void* newAddress, unsigned size, int line, const char* file);

// Lists every record, which stays registered: to the text file named, or
// to the debugger output without a name or when the file cannot be
// written. Nothing at all, no file either, when nothing is registered.
void DumpMemoryLeaks(const char* fileName);

// printf-style texts to the debugger output, cut at kMemDumpTextCharacters
// (a NULL format writes an empty text). A report comes after the lines
// "\n......" and "KOVA Memory Dump Fatal Error"; neither stops the program.
void MemDumpPrint(const char* format, ...);
void ReportMemDumpError(const char* format, ...);
