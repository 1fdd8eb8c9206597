// The help lookup of the maker's filters: the filter's page on the online
// help site first; then, only when the machine names help directories
// (HKLM "SOFTWARE\KOVA\DShow\Help", value "Path", separated by ';'), the
// compiled help file and the loose pages in each of them, and the loose
// pages beside the module; then a message that lists what was looked for.
#pragma once

#include <windows.h>

// The online help site, before "help/sdk/".
extern const wchar_t kOnlineHelpBase[];

// name: a buffer of kHelpTextUnits units; a name of the help table is
// replaced there by its topic name ("KOVA Framekeep (2)" -> "KOVA Framekeep").
// transform: the filter is a transform filter (its own files and pages).
// 0 help shown, -1 nothing found (after the message), -2 the name is too
// long, -3 no usable help path (no message of its own).
int ShowFilterHelp(wchar_t* name, BOOL transform);

// The filter's page on the online help site through the shell.
// 0 opened, -1 not opened, -2 the name is too long, -3 it is unusable.
int ShowOnlineHelp(const wchar_t* name, BOOL transform);

// A page's help, looked up on a copy of the page's name (which stays as it
// is); with tellNotFound, "Can't find help file." under that name when no
// help was shown. Answers the lookup's result.
int ShowPageHelp(const wchar_t* name, bool tellNotFound);
