// Name tables of codes: HRESULTs, Winsock errors, DirectShow event codes
// and window messages, each in ascending order of the unsigned code. A code
// may have two rows; the lookup's bisection decides which one it shows.
#pragma once

#include <windows.h>

struct CodeName {
    DWORD code;
    const char* name;
};

// The row of the code, or NULL.
const CodeName* FindCodeName(DWORD code, const CodeName* table, int rows);

extern const CodeName HResultNames[];
extern const int HResultNameCount;
// "NAME = what it means".
extern const CodeName WinsockErrorNames[];
extern const int WinsockErrorNameCount;
extern const CodeName EventCodeNames[];
extern const int EventCodeNameCount;
extern const CodeName WindowMessageNames[];
extern const int WindowMessageNameCount;
