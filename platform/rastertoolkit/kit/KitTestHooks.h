/* Test hooks of the stand-in toolkit's kernel and file modules.
 *
 * Both modules export these functions, stdcall and undecorated; their names
 * do not begin with "K_", so the binding never looks them up. Each module
 * answers for its own entry points only: the kernel for K_InitBitmap ...
 * K_VersionInfo, the file module for K_GetDefaultLoadFileOption ...
 * K_SaveBitmap. Find them with GetProcAddress on the module's handle.
 *
 * The same log and faults are reachable from another process through the
 * environment, read on every call:
 *   KV_KIT_LOG           path of a text file; each call appends one line of
 *                        key=value pairs: module, version, entry, the
 *                        arguments by name, result (see KitHooks.cpp).
 *   KV_KIT_FAIL          "K_SaveBitmap=-5*3,K_FileInfo=-10": the entry answers
 *                        the code without doing anything, for the first
 *                        count calls after the value was set or last changed
 *                        (no count: every call).
 *   KV_KIT_SHORT_COPY    K_PutBitmapRowCol copies at most this many bytes.
 *   KV_KIT_CREATE_FLAGS  mask ORed into the flags word (byte 36) at
 *                        K_CreateBitmap, decimal or 0x-hexadecimal.
 */
#ifndef KV_KIT_TEST_HOOKS_H
#define KV_KIT_TEST_HOOKS_H

#include <windows.h>

#define KVKIT_HOOK __stdcall

#ifdef __cplusplus
extern "C" {
#endif

enum { KVKIT_MAX_ARGUMENTS = 11, KVKIT_FILE_NAME_UNITS = 260 };

/* The last call of one entry point, as the entry point received it. */
typedef struct KVKitCall {
    UINT size;  /* set by the caller: sizeof(KVKitCall) */
    LONG calls; /* calls since the module loaded or was reset */
    int result; /* what the last call answered */
    int argumentCount;
    DWORD arguments[KVKIT_MAX_ARGUMENTS]; /* values as passed; pointers as addresses */
    DWORD nullArguments;                  /* bit i set: argument i was a null pointer */
    /* Word 0 of the structure the call received (options, file information,
     * J2K options; 0 when none), read before the call changed it. */
    DWORD structureWord0;
    wchar_t fileName[KVKIT_FILE_NAME_UNITS]; /* file name argument, cut to fit; empty when null */
    /* K_SetJ2KOptions: field 12 received. K_SaveBitmap: field 12 in force. */
    int j2kField12;
    /* K_SaveBitmap: the save as the toolkit understood it. */
    int format;
    int bitsPerPixel;
    int qualityFactor;
    BOOL hasOptions;
    DWORD saveFlags; /* options byte 12; 0 without options */
    int pageNumber;  /* options byte 20; 0 without options */
    int delay;       /* the bitmap's byte 88, in milliseconds */
    int bitmapWidth; /* the bitmap saved */
    int bitmapHeight;
    int bitmapBitsPerPixel;
} KVKitCall;

/* Forgets every count and record, every injected failure, the short copy
 * and the create flags of this module. */
void KVKIT_HOOK KVKit_Reset(void);

/* Calls of an entry point ("K_SaveBitmap"); -1 for a name this module does
 * not export. */
LONG KVKIT_HOOK KVKit_GetCallCount(const char* entry);

/* Copies the last call of an entry point into *call (call->size must be
 * sizeof(KVKitCall)); FALSE for a name this module does not export or a
 * wrong size. An entry point never called gives calls == 0. */
BOOL KVKIT_HOOK KVKit_GetLastCall(const char* entry, KVKitCall* call);

/* The next `count` calls of the entry point answer `code` and do nothing
 * else; count 0 cancels. FALSE for a name this module does not export. */
BOOL KVKIT_HOOK KVKit_FailNext(const char* entry, int code, LONG count);

/* K_PutBitmapRowCol copies at most `bytes` bytes (kernel only); a negative
 * value ends the limit. */
void KVKIT_HOOK KVKit_SetShortCopy(int bytes);

/* A mask ORed into the flags word at K_CreateBitmap (kernel only). */
void KVKIT_HOOK KVKit_SetCreateFlags(DWORD mask);

/* The toolkit version whose structure sizes the module was built for. */
int KVKIT_HOOK KVKit_GetLayoutVersion(void);

typedef void(KVKIT_HOOK* PFN_KVKit_Reset)(void);
typedef LONG(KVKIT_HOOK* PFN_KVKit_GetCallCount)(const char* entry);
typedef BOOL(KVKIT_HOOK* PFN_KVKit_GetLastCall)(const char* entry, KVKitCall* call);
typedef BOOL(KVKIT_HOOK* PFN_KVKit_FailNext)(const char* entry, int code, LONG count);
typedef void(KVKIT_HOOK* PFN_KVKit_SetShortCopy)(int bytes);
typedef void(KVKIT_HOOK* PFN_KVKit_SetCreateFlags)(DWORD mask);
typedef int(KVKIT_HOOK* PFN_KVKit_GetLayoutVersion)(void);

#ifdef __cplusplus
}
#endif

#endif /* KV_KIT_TEST_HOOKS_H */
