/* A module of no code of its own: copied into a test's scratch directory,
 * it gives the help lookup a module directory the test controls. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}
