// The two ways a help page is opened: a file through the shell's "open"
// verb, a topic of a compiled help file through the HTML Help viewer.
// Neither looks at what the shell or the viewer answers.
#pragma once

#include <windows.h>

// 0, or -1 when the path is null or shorter than 4 characters.
int ShellOpenFile(const wchar_t* path);
// The path is the compiled help file with its topic ("x.chm::/a/b.htm").
// 0, or -1 when the path is null or shorter than 4 characters.
int OpenCompiledHelp(const wchar_t* path);

// What shows a compiled help topic. Tests put a recorder in its place (the
// viewer shows nothing and answers nothing a test could read); NULL brings
// the viewer back. Answers the one that was in place.
using CompiledHelpViewer = void (*)(const wchar_t* pathWithTopic);
CompiledHelpViewer SetCompiledHelpViewer(CompiledHelpViewer viewer);
