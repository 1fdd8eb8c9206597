/* A file-format module of a kit. The catalogue only finds these modules by
 * name and maps them without running their code, so one empty module serves
 * under every format module's name. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}
