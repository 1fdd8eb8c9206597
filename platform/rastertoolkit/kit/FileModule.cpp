// The toolkit's file module: default options, file information and saving,
// written through the image writers of rasterkit. Built once per toolkit
// version (KV_KIT_LAYOUT picks the row of kToolkitLayouts); every structure
// size is checked strictly against that version. Bitmaps are read through
// the layout the kernel shares (KitBitmap.h): the modules never import each
// other.
#include <cstring>

#include <windows.h>

#include "KitBitmap.h"
#include "KitCalls.h"
#include "KitLayout.h"
#include "formats/ImageFormats.h"
#include "ToolkitApi.h"

namespace kit {
const ModuleKind kModuleKind = ModuleKind::File;
const int kLayoutVersion = KV_KIT_LAYOUT;
}  // namespace kit

using namespace kit;

namespace {

constexpr bool kVersion15 = KV_KIT_LAYOUT == 15;

// FILEINFO fields, the same in every version but the page count.
constexpr UINT kInfoFormat = 4;
constexpr UINT kInfoWidth = 1032;
constexpr UINT kInfoHeight = 1036;
constexpr UINT kInfoBitsPerPixel = 1040;

// Every format id and sub-type id this toolkit knows, sorted. Knowing an id
// is not being able to write it: ids the writers lack answer
// KT_ERROR_FEATURE_NOT_AVAILABLE.
constexpr int kKnownFormats[] = {
    1,   2,   3,   4,   5,   6,   10,  11,  14,  15,  16,  17,  20,  21,  22,  23,  24,  25,  26,  27,  28,  29,
    50,  51,  52,  53,  54,  55,  56,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,  80,
    81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,  96,  97,  98,  99,  101, 102, 103,
    104, 105, 106, 107, 108, 109, 110, 111, 112, 114, 115, 116, 117, 118, 119, 122, 125, 126, 127, 128, 129, 130,
    131, 132, 133, 134, 138, 139, 142, 143, 146, 153, 163, 164, 165, 166, 167, 170, 171, 172, 173, 183, 184, 185,
    186, 187, 190, 191, 250, 253, 254, 256, 257, 258, 259, 262, 288, 291, 293, 303, 304, 309, 310, 311, 312, 313,
};

bool IsKnownFormat(int format) {
    for (int known : kKnownFormats) {
        if (known == format) return true;
    }
    return false;
}

// Depths a file may be saved at; 0 is the raw format's own.
bool IsSaveDepth(int bits) {
    return (bits >= 0 && bits <= 8) || bits == 12 || bits == 16 || bits == 24 || bits == 32 || bits == 48 || bits == 64;
}

constexpr int kMinimumQFactor = -9;
constexpr int kMaximumQFactor = 255;

// The J2K options in force, process-wide.
SRWLOCK g_j2kLock = SRWLOCK_INIT;
BYTE g_j2kOptions[152];
bool g_j2kSet = false;

int CurrentJ2kField12() {
    AcquireSRWLockShared(&g_j2kLock);
    const int field = g_j2kSet ? static_cast<int>(ReadWord(g_j2kOptions, kJ2kField12Offset)) : -1;
    ReleaseSRWLockShared(&g_j2kLock);
    return field;
}

// Results of the writers, kept within the toolkit's rule: 1 only for
// success, never a positive count, never the binding's own codes.
int Passed(int result) {
    if (result == KT_SUCCESS) return result;
    if (result > 0 || result == -1482 || result == -1483) return KT_FAILURE;
    return result;
}

// Options structures: word 0 is the size, the rest the defaults (zero).
void Defaults(void* options, UINT size) {
    std::memset(options, 0, size);
    WriteWord(options, 0, size);
}

bool IsEmptyName(const wchar_t* name) { return !name || !*name; }

}  // namespace

extern "C" {

int KAPI K_GetDefaultLoadFileOption(void* options, UINT size) {
    Call call(Entry::GetDefaultLoadFileOption, options, size);
    call.StructureWord0(options);
    int code;
    if (call.Injected(&code)) return call.Finish(code);
    if (!options || size != kLayout.loadFileOptionSize) return call.Finish(KT_ERROR_INVALID_PARAMETER);
    Defaults(options, size);
    return call.Finish(KT_SUCCESS);
}

int KAPI K_GetDefaultSaveFileOption(void* options, UINT size) {
    Call call(Entry::GetDefaultSaveFileOption, options, size);
    call.StructureWord0(options);
    int code;
    if (call.Injected(&code)) return call.Finish(code);
    if (!options || size != kLayout.saveFileOptionSize) return call.Finish(KT_ERROR_INVALID_PARAMETER);
    Defaults(options, size);
    WriteWord(options, kSaveFlagsOffset, 0);
    WriteWord(options, kSavePageNumberOffset, 1);
    return call.Finish(KT_SUCCESS);
}

int KAPI K_LoadBitmap(const wchar_t* fileName, void* bitmap, UINT size, int bitsPerPixel, int rowOrder,
                      void* loadOptions, void* fileInfo) {
    Call call(Entry::LoadBitmap, fileName, bitmap, size, bitsPerPixel, rowOrder, loadOptions, fileInfo);
    call.FileName(fileName);
    int code;
    if (call.Injected(&code)) return call.Finish(code);
    if (!bitmap || size != kLayout.bitmapHandleSize) return call.Finish(KT_ERROR_INVALID_PARAMETER);
    if (IsEmptyName(fileName)) return call.Finish(KT_ERROR_INVALID_FILENAME);
    // The writers have no readers for pixels.
    return call.Finish(KT_ERROR_FEATURE_NOT_AVAILABLE);
}

int KAPI K_LoadBitmapList(const wchar_t* fileName, void** list, int bitsPerPixel, int rowOrder, void* loadOptions,
                          void* fileInfo) {
    Call call(Entry::LoadBitmapList, fileName, list, bitsPerPixel, rowOrder, loadOptions, fileInfo);
    call.FileName(fileName);
    int code;
    if (call.Injected(&code)) return call.Finish(code);
    return call.Finish(KT_ERROR_FEATURE_NOT_AVAILABLE);
}

int KAPI K_FileInfo(const wchar_t* fileName, void* fileInfo, UINT size, UINT flags, void* loadOptions) {
    Call call(Entry::FileInfo, fileName, fileInfo, size, flags, loadOptions);
    call.FileName(fileName);
    call.StructureWord0(fileInfo);
    int code;
    if (call.Injected(&code)) return call.Finish(code);
    if (!fileInfo || size != kLayout.fileInfoSize) return call.Finish(KT_ERROR_INVALID_PARAMETER);
    if (loadOptions && ReadWord(loadOptions, 0) != kLayout.loadFileOptionSize) {
        return call.Finish(KT_ERROR_INVALID_PARAMETER);
    }
    if (IsEmptyName(fileName)) return call.Finish(KT_ERROR_INVALID_FILENAME);
    // Every flag asks for the same: the description, pages included.
    rasterkit::FileDescription description;
    const int described = rasterkit::DescribeFile(fileName, &description);
    // A failure leaves the caller's structure as it was.
    if (described != KT_SUCCESS) return call.Finish(Passed(described));
    std::memset(static_cast<BYTE*>(fileInfo) + 4, 0, size - 4);
    WriteWord(fileInfo, kInfoFormat, static_cast<DWORD>(description.formatId));
    WriteWord(fileInfo, kInfoWidth, static_cast<DWORD>(description.width));
    WriteWord(fileInfo, kInfoHeight, static_cast<DWORD>(description.height));
    WriteWord(fileInfo, kInfoBitsPerPixel, static_cast<DWORD>(description.bitsPerPixel));
    WriteWord(fileInfo, kLayout.totalPagesOffset, static_cast<DWORD>(description.pages));
    return call.Finish(KT_SUCCESS);
}

int KAPI K_GetExtensionAudio(void* extensions, int stream, void** data, UINT* size) {
    Call call(Entry::GetExtensionAudio, extensions, stream, data, size);
    int code;
    if (call.Injected(&code)) return call.Finish(code);
    return call.Finish(KT_ERROR_FEATURE_NOT_AVAILABLE);
}

int KAPI K_ReadFileExtensions(const wchar_t* fileName, void** extensions, void* loadOptions) {
    Call call(Entry::ReadFileExtensions, fileName, extensions, loadOptions);
    call.FileName(fileName);
    int code;
    if (call.Injected(&code)) return call.Finish(code);
    return call.Finish(KT_ERROR_FEATURE_NOT_AVAILABLE);
}

int KAPI K_FreeExtensions(void* extensions) {
    Call call(Entry::FreeExtensions, extensions);
    int code;
    if (call.Injected(&code)) return call.Finish(code);
    // No extensions are ever read: nothing to free.
    return call.Finish(KT_SUCCESS);
}

int KAPI K_GetDefaultJ2KOptions(void* options, UINT size) {
    Call call(Entry::GetDefaultJ2KOptions, options, size);
    call.StructureWord0(options);
    int code;
    if (call.Injected(&code)) return call.Finish(code);
    if (!options) return call.Finish(KT_ERROR_INVALID_PARAMETER);
    if (kVersion15) {
        // Version 15's structure is at most this long and carries no size
        // of its own: word 0 is the caller's.
        if (size > kLayout.j2kOptionsSize) return call.Finish(KT_ERROR_INVALID_PARAMETER);
        if (size > 4) std::memset(static_cast<BYTE*>(options) + 4, 0, size - 4);
        return call.Finish(KT_SUCCESS);
    }
    if (size != kLayout.j2kOptionsSize) return call.Finish(KT_ERROR_INVALID_PARAMETER);
    Defaults(options, size);
    return call.Finish(KT_SUCCESS);
}

int KAPI K_SetJ2KOptions(void* options) {
    Call call(Entry::SetJ2KOptions, options);
    call.StructureWord0(options);
    if (options) call.J2kField12(static_cast<int>(ReadWord(options, kJ2kField12Offset)));
    int code;
    if (call.Injected(&code)) return call.Finish(code);
    if (!options) return call.Finish(KT_ERROR_INVALID_PARAMETER);
    if (!kVersion15 && ReadWord(options, 0) != kLayout.j2kOptionsSize) {
        return call.Finish(KT_ERROR_INVALID_PARAMETER);
    }
    static_assert(sizeof(g_j2kOptions) >= 152, "room for every version's options");
    AcquireSRWLockExclusive(&g_j2kLock);
    std::memcpy(g_j2kOptions, options, kLayout.j2kOptionsSize);
    g_j2kSet = true;
    ReleaseSRWLockExclusive(&g_j2kLock);
    return call.Finish(KT_SUCCESS);
}

int KAPI K_SaveBitmap(const wchar_t* fileName, void* bitmap, int format, int bitsPerPixel, int qFactor,
                      void* saveOptions) {
    Call call(Entry::SaveBitmap, fileName, bitmap, format, bitsPerPixel, qFactor, saveOptions);
    call.FileName(fileName);
    call.StructureWord0(saveOptions);
    call.MarkSave();
    const bool held = IsHeldBitmap(bitmap, kLayout.bitmapHandleSize);
    const BitmapFields f = held ? ReadBitmap(bitmap) : BitmapFields();
    KVKitCall& record = call.Record();
    record.format = format;
    record.bitsPerPixel = bitsPerPixel;
    record.qualityFactor = qFactor;
    record.hasOptions = saveOptions != nullptr;
    // Fields are read only from structures of this version's size.
    const bool optionsFit = saveOptions && ReadWord(saveOptions, 0) == kLayout.saveFileOptionSize;
    record.saveFlags = optionsFit ? ReadWord(saveOptions, kSaveFlagsOffset) : 0;
    record.pageNumber = optionsFit ? static_cast<int>(ReadWord(saveOptions, kSavePageNumberOffset)) : 0;
    record.delay = held ? static_cast<int>(ReadWord(bitmap, kBitmapDelayOffset)) : 0;
    record.bitmapWidth = f.width;
    record.bitmapHeight = f.height;
    record.bitmapBitsPerPixel = f.bitsPerPixel;
    call.J2kField12(CurrentJ2kField12());
    int code;
    if (call.Injected(&code)) return call.Finish(code);

    if (IsEmptyName(fileName)) return call.Finish(KT_ERROR_INVALID_FILENAME);
    if (!held) return call.Finish(KT_ERROR_INVALID_BITMAP);
    if (!IsKnownFormat(format)) return call.Finish(KT_ERROR_FILE_FORMAT);
    if (!IsSaveDepth(bitsPerPixel)) return call.Finish(KT_ERROR_INVALID_BITS_PER_PIXEL);
    if (qFactor < kMinimumQFactor || qFactor > kMaximumQFactor) return call.Finish(KT_ERROR_INVALID_QFACTOR);
    if (saveOptions && !optionsFit) return call.Finish(KT_ERROR_INVALID_PARAMETER);

    rasterkit::Image image;
    image.width = f.width;
    image.height = f.height;
    image.bitsPerPixel = f.bitsPerPixel;
    image.bits = f.pixels;
    image.length = static_cast<size_t>(f.length);
    // No colours of its own: the writers' defaults for the depth.
    image.palette = f.paletteEntries > 0 ? f.palette : nullptr;
    image.paletteEntries = f.paletteEntries;

    rasterkit::PageOptions pages;
    if (saveOptions) {
        pages.replacePage = (record.saveFlags & kSaveReplacePage) != 0;
        pages.pageNumber = record.pageNumber;
        pages.loop = (record.saveFlags & kSaveLoop) != 0;
        pages.delayMs = record.delay;
    }
    const int saved =
        rasterkit::SaveImage(fileName, format, bitsPerPixel, qFactor, image, saveOptions ? &pages : nullptr);
    return call.Finish(Passed(saved));
}

}  // extern "C"
