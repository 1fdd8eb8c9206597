/*
 * Looks up a filter's help and opens the first page it finds. ShowFilterHelp maps the name through
 * the topic table and tries the online page; if that does not open, it derives local file names
 * from the name and tries them in the registered directories and then in the module's own. The
 * online and local lookups clean the name differently, so each starts from the mapped name and
 * works in its own buffer. Paths are composed in buffers of kHelpTextUnits units, and one that
 * does not fit counts as not found. ShowPageHelp wraps the lookup for callers whose name must not
 * change.
 */
#include "common/help/FilterHelp.h"

#include <cwchar>

#include <strsafe.h>

#include <comsupport/Handle.h>
#include <dshowbase/ClassFactory.h>

#include "common/Utilities.h"
#include "common/Win32Helpers.h"
#include "common/help/HelpOpeners.h"
#include "common/help/HelpText.h"

const wchar_t kOnlineHelpBase[] = L"https://help.kova.example/";

namespace {

struct HelpTopicRow {
    const wchar_t* displayName;
    const wchar_t* topicName;
};

// Display names whose help topic is named otherwise; the family's other
// filters add their rows here.
const HelpTopicRow kHelpTopics[] = {
    {L"KOVA Framekeep (2)", L"KOVA Framekeep"},
};

constexpr wchar_t kHelpKey[] = L"SOFTWARE\\KOVA\\DShow\\Help";
constexpr wchar_t kHelpPathValue[] = L"Path";
constexpr DWORD kHelpPathBytes = 2600;
constexpr wchar_t kNotFoundFormat[] =
    L"The following help files were not found in the help path(s): \n\n- ...\\%ls\n- ...\\%ls\n- ...\\kvfilters.chm\n";

// The files of one topic, relative to a help directory.
struct HelpFiles {
    const wchar_t* compiledFile;
    wchar_t compiledTopic[kHelpTextUnits];  // "::/Filters/<topic>.htm"
    wchar_t page[kHelpTextUnits];           // "Filters\<topic>.htm"
    wchar_t interfacePage[kHelpTextUnits];  // "Filters\<topic>_UI.htm"
};

wchar_t FoldAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// The loop ends at the first terminator, so the last comparison is true only when both texts end
// together; a prefix is no match.
bool EqualFoldingAscii(const wchar_t* a, const wchar_t* b) {
    for (; *a && *b; ++a, ++b) {
        if (FoldAscii(*a) != FoldAscii(*b)) return false;
    }
    return *a == *b;
}

// Rewrites the name in place, so the buffer must hold kHelpTextUnits units. It returns at the
// first match, and a topic name is not looked up again as a display name.
void ApplyHelpTopicTable(wchar_t* name) {
    for (const HelpTopicRow& row : kHelpTopics) {
        if (EqualFoldingAscii(name, row.displayName)) {
            StringCchCopyW(name, kHelpTextUnits, row.topicName);
            return;
        }
    }
}

// Looks at no more than kHelpTextUnits units, so a name without a terminator in that range also
// counts as too long.
bool IsTooLong(const wchar_t* text) { return wcsnlen(text, kHelpTextUnits) >= static_cast<size_t>(kHelpTextUnits); }

// The topic of the local files: the name without blanks (a transform
// filter's " MF " runs dropped first) and without illegal characters.
bool MakeLocalTopic(const wchar_t* name, BOOL transform, wchar_t* topic) {
    if (transform) {
        // The " MF " runs must go first, since they are recognised by their blanks: "KOVA MF
        // Scaler" becomes "KOVA Scaler", then "KOVAScaler". The later steps work in place, which
        // the helpers allow because their output never outgrows the input.
        if (RemoveMfTokens(name, topic) != 0 || RemoveChar(topic, L' ', topic) != 0) return false;
    } else if (RemoveChar(name, L' ', topic) != 0) {
        return false;
    }
    return RemoveIllegalNameChars(topic, topic) == 0;
}

bool MakeHelpFiles(const wchar_t* topic, BOOL transform, HelpFiles* files) {
    files->compiledFile = transform ? L"KvTransforms.chm" : L"kvfilters.chm";
    return SUCCEEDED(StringCchPrintfW(files->compiledTopic, kHelpTextUnits, L"::/Filters/%ls.htm", topic)) &&
           SUCCEEDED(StringCchPrintfW(files->page, kHelpTextUnits, L"Filters\\%ls.htm", topic)) &&
           SUCCEEDED(StringCchPrintfW(files->interfacePage, kHelpTextUnits, L"Filters\\%ls_UI.htm", topic));
}

// path := directory + name + more (more may be NULL); false when it would
// pass 259 characters.
bool ComposePath(wchar_t* path, const wchar_t* directory, const wchar_t* name, const wchar_t* more = nullptr) {
    return SUCCEEDED(StringCchCopyW(path, kHelpTextUnits, directory)) &&
           SUCCEEDED(StringCchCatW(path, kHelpTextUnits, name)) &&
           (!more || SUCCEEDED(StringCchCatW(path, kHelpTextUnits, more)));
}

bool OpenLoosePage(const wchar_t* directory, const wchar_t* page) {
    wchar_t path[kHelpTextUnits];
    if (!ComposePath(path, directory, page) || !FileExists(path)) return false;
    ShellOpenFile(path);
    return true;
}

// Tries the compiled file first, then the filter's page, then its "_UI" page. The directory must
// end with a separator, because names are appended directly. Once the compiled file exists and its
// path with the topic fits, the search ends here, whatever the viewer does with it.
bool OpenFromDirectory(const wchar_t* directory, const HelpFiles& files) {
    wchar_t compiled[kHelpTextUnits];
    wchar_t withTopic[kHelpTextUnits];
    if (ComposePath(compiled, directory, files.compiledFile) && FileExists(compiled) &&
        ComposePath(withTopic, directory, files.compiledFile, files.compiledTopic)) {
        OpenCompiledHelp(withTopic);
        return true;
    }
    return OpenLoosePage(directory, files.page) || OpenLoosePage(directory, files.interfacePage);
}

// The help directories as stored: a REG_SZ or REG_EXPAND_SZ text of at most
// 2600 bytes, terminated here whatever it held.
bool ReadHelpPath(wchar_t* list, DWORD listUnits) {
    comsupport::RegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, kHelpKey, KEY_QUERY_VALUE) != ERROR_SUCCESS) return false;
    DWORD type = 0;
    DWORD bytes = kHelpPathBytes;
    if (RegQueryValueExW(key.Get(), kHelpPathValue, nullptr, &type, reinterpret_cast<BYTE*>(list), &bytes) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return false;
    }
    // Registry text may be stored without a terminator, so one is written after the units
    // received. A full value of 2600 bytes gives 1300 units, and the terminator goes to index
    // 1300, the extra last unit of the caller's buffer.
    const DWORD units = bytes / sizeof(wchar_t);
    list[units < listUnits ? units : listUnits - 1] = L'\0';
    return true;
}

bool OpenFromHelpPath(const wchar_t* list, const HelpFiles& files) {
    // Stays 0 if the list cannot be counted, and the loop does not run.
    int items = 0;
    CountListItems(list, L';', &items);
    for (int i = 0; i < items; ++i) {
        wchar_t directory[kHelpTextUnits];
        // Empty items and directories too long for the buffer are passed over; the search goes on
        // with the next one. The test for an empty item also keeps length - 1 below from wrapping.
        if (GetListItem(list, i, L';', directory, kHelpTextUnits) != 0 || directory[0] == L'\0') continue;
        const size_t length = wcslen(directory);
        if (directory[length - 1] != L'\\' && FAILED(StringCchCatW(directory, kHelpTextUnits, L"\\"))) continue;
        if (OpenFromDirectory(directory, files)) return true;
    }
    return false;
}

// Drive and directory of the module's file, with the trailing separator.
bool GetModuleDirectory(wchar_t* directory) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(g_hInst, path, MAX_PATH);
    // A result of MAX_PATH means that the path was cut, and a cut path would name the wrong
    // directory.
    if (length == 0 || length >= MAX_PATH) return false;
    wchar_t drive[_MAX_DRIVE];
    wchar_t folder[_MAX_DIR];
    if (_wsplitpath_s(path, drive, _MAX_DRIVE, folder, _MAX_DIR, nullptr, 0, nullptr, 0) != 0) return false;
    return SUCCEEDED(StringCchPrintfW(directory, kHelpTextUnits, L"%ls%ls", drive, folder));
}

// Only the loose pages are tried here; the compiled file is looked for in the registered
// directories alone.
bool OpenFromModuleDirectory(const HelpFiles& files) {
    wchar_t directory[kHelpTextUnits];
    if (!GetModuleDirectory(directory)) return false;
    return OpenLoosePage(directory, files.page) || OpenLoosePage(directory, files.interfacePage);
}

void ShowNotFound(const wchar_t* caption, const HelpFiles& files) {
    wchar_t text[1024];
    StringCchPrintfW(text, 1024, kNotFoundFormat, files.page, files.interfacePage);
    MessageBoxW(nullptr, text, caption, MB_OK);
}

}  // namespace

// Cleans a copy of the name and puts it into the page's address. Illegal characters are removed
// before the replacements, because '-', '(' and ')' are among them and would be taken out again:
// "KOVA Framekeep [2]" becomes "KOVA-Framekeep-(2)". A hyphen already in the name is therefore
// lost. An address that does not fit answers -2, like a name that is too long.
int ShowOnlineHelp(const wchar_t* name, BOOL transform) {
    if (!name) return -3;
    if (IsTooLong(name)) return -2;
    wchar_t page[kHelpTextUnits];
    StringCchCopyW(page, kHelpTextUnits, name);
    if (transform && RemoveMfTokens(page, page) != 0) return -3;
    if (RemoveIllegalNameChars(page, page) != 0) return -3;
    ReplaceChar(page, L' ', L'-');
    ReplaceChar(page, L'.', L'-');
    ReplaceChar(page, L'[', L'(');
    ReplaceChar(page, L']', L')');

    wchar_t address[kHelpTextUnits];
    if (FAILED(StringCchPrintfW(address, kHelpTextUnits, L"%lshelp/sdk/v22/multimedia/%ls/%ls.html", kOnlineHelpBase,
                                transform ? L"transforms" : L"filters", page))) {
        return -2;
    }
    const HINSTANCE shown = ShellExecuteWrapper(nullptr, L"open", address, L"", L"", SW_SHOW);
    // ShellExecute reports success with a value above 32; smaller values are error codes, not
    // handles.
    return reinterpret_cast<INT_PTR>(shown) > 32 ? 0 : -1;
}

int ShowFilterHelp(wchar_t* name, BOOL transform) {
    if (!name) return -3;
    // Neither the table nor the online site knows a name this long.
    if (IsTooLong(name)) return -2;
    ApplyHelpTopicTable(name);
    if (ShowOnlineHelp(name, transform) == 0) return 0;

    wchar_t topic[kHelpTextUnits];
    HelpFiles files;
    if (!MakeLocalTopic(name, transform, topic) || !MakeHelpFiles(topic, transform, &files)) return -3;

    // One unit more than the largest value read, for the terminator that ReadHelpPath adds.
    wchar_t list[kHelpPathBytes / sizeof(wchar_t) + 1];
    // Without a readable help path the lookup ends here, before the module's directory is tried
    // and without a message.
    if (!ReadHelpPath(list, sizeof(list) / sizeof(list[0]))) return -3;

    if (OpenFromHelpPath(list, files) || OpenFromModuleDirectory(files)) return 0;
    ShowNotFound(name, files);
    return -1;
}

int ShowPageHelp(const wchar_t* name, bool tellNotFound) {
    wchar_t topic[kHelpTextUnits];
    // The lookup may replace the name in its buffer, so it gets a copy. A name longer than the
    // buffer is cut here and looked up in its short form.
    StringCchCopyW(topic, kHelpTextUnits, name ? name : L"");
    const int result = ShowFilterHelp(topic, FALSE);
    if (result != 0 && tellNotFound) MessageBoxW(nullptr, L"Can't find help file.", name, MB_OK);
    return result;
}
