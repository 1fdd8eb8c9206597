// One operation per toolkit entry point: picks the bound version's entry
// and the holders' images of that version.
#include "toolkit/Loader.h"
#include "toolkit/StructureHolders.h"

namespace {

// For these versions SizeFor goes by the caller's size; the other versions' images carry their own
// size in the first word.
bool IsSharedLayout(int version) { return version == 15 || version == 16 || version == 18; }

// The size handed over with an option or information image: the caller's
// for the shared layout, else the size stored in the version's own image;
// never more than the image holds (a toolkit writes that first word of a
// kept image itself).
template <class Holder>
UINT SizeFor(Holder* holder, int version, UINT callerSize) {
    // A holder without an image for the version yields 0, which also keeps the read of the first
    // word below from going through NULL.
    BYTE* image = holder->ImageFor(version);
    if (!image) return 0;
    // If the shared room were 100 bytes, a caller's 80 would stay 80 and a caller's 120 would
    // become 100.
    if (IsSharedLayout(version)) return callerSize < Holder::kSharedRoom ? callerSize : Holder::kSharedRoom;
    // From here on callerSize plays no part. The first word must already hold the size when the
    // call is made, and it is limited to the room because the toolkit may have changed it in an
    // earlier call.
    const UINT stored = structure_field::Read(image, 0);
    const UINT room = Holder::RoomOf(version);
    return stored < room ? stored : room;
}

// For arguments a caller may leave out: a NULL holder reaches the toolkit as NULL. Holders that
// are used directly, as the bitmaps are, must not be NULL.
template <class Holder>
void* ImageOrNull(Holder* holder, int version) {
    return holder ? holder->ImageFor(version) : nullptr;
}

}  // namespace

int CLoader::InitBitmap(CBitmapHandle* bitmap, int width, int height, int bitsPerPixel) {
    const ToolkitEntryPoints* table = Bound();
    if (!table || !table->InitBitmap) return kNoKernelEntry;
    // Operations that have the toolkit fill in a bitmap handle stamp it with the bound version
    // before taking its image. The stamp follows the entry check, so an unavailable entry leaves
    // the handle untouched.
    bitmap->Stamp(m_version);
    return table->InitBitmap(bitmap->ImageFor(m_version), BitmapSize(), width, height, bitsPerPixel);
}

int CLoader::AccessBitmap(CBitmapHandle* bitmap) {
    const ToolkitEntryPoints* table = Bound();
    if (!table || !table->AccessBitmap) return kNoKernelEntry;
    // Nothing the entry point may return is passed on. KT_SUCCESS means only that the call was
    // made, and the same holds for FreeBitmap, ReleaseBitmap and GetBitmapRow.
    table->AccessBitmap(bitmap->ImageFor(m_version));
    return KT_SUCCESS;
}

int CLoader::FreeBitmap(CBitmapHandle* bitmap) {
    const ToolkitEntryPoints* table = Bound();
    if (!table || !table->FreeBitmap) return kNoKernelEntry;
    table->FreeBitmap(bitmap->ImageFor(m_version));
    return KT_SUCCESS;
}

int CLoader::ReleaseBitmap(CBitmapHandle* bitmap) {
    const ToolkitEntryPoints* table = Bound();
    if (!table || !table->ReleaseBitmap) return kNoKernelEntry;
    table->ReleaseBitmap(bitmap->ImageFor(m_version));
    return KT_SUCCESS;
}

// The row and byte count go to the toolkit unchecked, so the caller must supply a buffer with room
// for that many bytes.
int CLoader::GetBitmapRow(CBitmapHandle* bitmap, void* buffer, int row, int bytes) {
    const ToolkitEntryPoints* table = Bound();
    if (!table || !table->GetBitmapRow) return kNoKernelEntry;
    table->GetBitmapRow(bitmap->ImageFor(m_version), buffer, row, bytes);
    return KT_SUCCESS;
}

// The list is the toolkit's own pointer, not a holder, so it passes through without choosing an
// image for the version.
int CLoader::DestroyBitmapList(void* list) {
    const ToolkitEntryPoints* table = Bound();
    if (!table || !table->DestroyBitmapList) return kNoKernelEntry;
    return table->DestroyBitmapList(list);
}

// When kNoKernelEntry is returned the count has not been written.
int CLoader::GetBitmapListCount(void* list, int* count) {
    const ToolkitEntryPoints* table = Bound();
    if (!table || !table->GetBitmapListCount) return kNoKernelEntry;
    return table->GetBitmapListCount(list, count);
}

int CLoader::GetBitmapListItem(void* list, int index, CBitmapHandle* bitmap) {
    const ToolkitEntryPoints* table = Bound();
    if (!table || !table->GetBitmapListItem) return kNoKernelEntry;
    // The item is written into the caller's handle, so it is stamped just as for a new bitmap, and
    // BitmapSize tells the toolkit which handle size to expect.
    bitmap->Stamp(m_version);
    return table->GetBitmapListItem(list, index, bitmap->ImageFor(m_version), BitmapSize());
}

int CLoader::CreateBitmap(CBitmapHandle* bitmap, int memory, int width, int height, int bitsPerPixel, int rowOrder,
                          const RGBQUAD* palette, int colorOrder, void* data, int length) {
    const ToolkitEntryPoints* table = Bound();
    if (!table || !table->CreateBitmap) return kNoKernelEntry;
    bitmap->Stamp(m_version);
    return table->CreateBitmap(bitmap->ImageFor(m_version), BitmapSize(), memory, width, height, bitsPerPixel, rowOrder,
                               palette, colorOrder, data, length);
}

int CLoader::IsGrayScaleBitmap(CBitmapHandle* bitmap) {
    const ToolkitEntryPoints* table = Bound();
    if (!table || !table->IsGrayScaleBitmap) return kNoKernelEntry;
    return table->IsGrayScaleBitmap(bitmap->ImageFor(m_version));
}

// Works on a handle filled by an earlier call: there is no stamp and no size, only the image for
// the bound version.
int CLoader::PutBitmapColors(CBitmapHandle* bitmap, int first, int count, const RGBQUAD* colors) {
    const ToolkitEntryPoints* table = Bound();
    if (!table || !table->PutBitmapColors) return kNoKernelEntry;
    return table->PutBitmapColors(bitmap->ImageFor(m_version), first, count, colors);
}

int CLoader::PutBitmapRowCol(CBitmapHandle* bitmap, const void* buffer, int row, int column, int bytes) {
    const ToolkitEntryPoints* table = Bound();
    if (!table || !table->PutBitmapRowCol) return kNoKernelEntry;
    return table->PutBitmapRowCol(bitmap->ImageFor(m_version), buffer, row, column, bytes);
}

int CLoader::GetDefaultLoadFileOption(CLOADFILEOPTION* options, UINT size) {
    // The version is recorded in the holder before the entry check, so it is set even when
    // kNoFileEntry is returned; with nothing bound it is 0. The image and its size are then taken
    // for that same version.
    options->SetCachedVersion(m_version);
    const ToolkitEntryPoints* table = Bound();
    if (!table || !table->GetDefaultLoadFileOption) return kNoFileEntry;
    return table->GetDefaultLoadFileOption(options->ImageFor(m_version), SizeFor(options, m_version, size));
}

int CLoader::GetDefaultSaveFileOption(CSAVEFILEOPTION* options, UINT size) {
    options->SetCachedVersion(m_version);
    const ToolkitEntryPoints* table = Bound();
    if (!table || !table->GetDefaultSaveFileOption) return kNoFileEntry;
    return table->GetDefaultSaveFileOption(options->ImageFor(m_version), SizeFor(options, m_version, size));
}

int CLoader::GetDefaultJ2KOptions(CFILEJ2KOPTIONS* options, UINT size) {
    options->SetCachedVersion(m_version);
    const ToolkitEntryPoints* table = Bound();
    if (!table || !table->GetDefaultJ2KOptions) return kNoFileEntry;
    // This is 0 when the holder has no image for the version, and the limit below leaves a 0 as it
    // is.
    UINT handed = SizeFor(options, m_version, size);
    // Version 15 knows a shorter structure than the image holds.
    const UINT v15Size = FindToolkitLayout(15)->j2kOptionsSize;
    // If version 15's structure were 100 bytes and the image had room for 120, a caller's 120
    // would be cut to 100 here. The layout table must have a row for 15 whichever version is
    // bound, as the lookup above is not tested.
    if (m_version == 15 && handed > v15Size) handed = v15Size;
    return table->GetDefaultJ2KOptions(options->ImageFor(m_version), handed);
}

// The options and the file information may each be NULL, but the bitmap may not. Unlike FileInfo,
// this does not record the version in the information holder.
int CLoader::LoadBitmap(const wchar_t* fileName, CBitmapHandle* bitmap, int bitsPerPixel, int rowOrder,
                        CLOADFILEOPTION* loadOptions, CFILEINFO* fileInfo) {
    const ToolkitEntryPoints* table = Bound();
    if (!table || !table->LoadBitmap) return kNoFileEntry;
    bitmap->Stamp(m_version);
    return table->LoadBitmap(fileName, bitmap->ImageFor(m_version), BitmapSize(), bitsPerPixel, rowOrder,
                             ImageOrNull(loadOptions, m_version), ImageOrNull(fileInfo, m_version));
}

// On kNoFileEntry *list is left unwritten, so a caller that later tests or destroys it should set
// it to NULL first.
int CLoader::LoadBitmapList(const wchar_t* fileName, void** list, int bitsPerPixel, int rowOrder,
                            CLOADFILEOPTION* loadOptions, CFILEINFO* fileInfo) {
    const ToolkitEntryPoints* table = Bound();
    if (!table || !table->LoadBitmapList) return kNoFileEntry;
    return table->LoadBitmapList(fileName, list, bitsPerPixel, rowOrder, ImageOrNull(loadOptions, m_version),
                                 ImageOrNull(fileInfo, m_version));
}

// Here fileInfo is required, as the version is recorded in it before anything is checked, while
// loadOptions may be NULL. The caller's size counts only for versions 15, 16 and 18.
int CLoader::FileInfo(const wchar_t* fileName, CFILEINFO* fileInfo, UINT size, UINT flags,
                      CLOADFILEOPTION* loadOptions) {
    fileInfo->SetCachedVersion(m_version);
    const ToolkitEntryPoints* table = Bound();
    if (!table || !table->FileInfo) return kNoFileEntry;
    return table->FileInfo(fileName, fileInfo->ImageFor(m_version), SizeFor(fileInfo, m_version, size), flags,
                           ImageOrNull(loadOptions, m_version));
}

// Neither *data nor *size is written when the entry is missing.
int CLoader::GetExtensionAudio(void* extensions, int stream, void** data, UINT* size) {
    const ToolkitEntryPoints* table = Bound();
    if (!table || !table->GetExtensionAudio) return kNoFileEntry;
    return table->GetExtensionAudio(extensions, stream, data, size);
}

// The extensions come back as the toolkit's own pointer, which GetExtensionAudio and
// FreeExtensions pass on unchanged. On kNoFileEntry it is left unwritten.
int CLoader::ReadFileExtensions(const wchar_t* fileName, void** extensions, CLOADFILEOPTION* loadOptions) {
    const ToolkitEntryPoints* table = Bound();
    if (!table || !table->ReadFileExtensions) return kNoFileEntry;
    return table->ReadFileExtensions(fileName, extensions, ImageOrNull(loadOptions, m_version));
}

int CLoader::FreeExtensions(void* extensions) {
    const ToolkitEntryPoints* table = Bound();
    if (!table || !table->FreeExtensions) return kNoFileEntry;
    return table->FreeExtensions(extensions);
}

// No size goes along with this call, and a NULL holder is handed on as NULL.
int CLoader::SetJ2KOptions(CFILEJ2KOPTIONS* options) {
    const ToolkitEntryPoints* table = Bound();
    if (!table || !table->SetJ2KOptions) return kNoFileEntry;
    return table->SetJ2KOptions(ImageOrNull(options, m_version));
}

// The bitmap must already hold an image of the bound version, since it is neither stamped nor
// accompanied by a size. saveOptions may be NULL.
int CLoader::SaveBitmap(const wchar_t* fileName, CBitmapHandle* bitmap, int format, int bitsPerPixel, int qFactor,
                        CSAVEFILEOPTION* saveOptions) {
    const ToolkitEntryPoints* table = Bound();
    if (!table || !table->SaveBitmap) return kNoFileEntry;
    return table->SaveBitmap(fileName, bitmap->ImageFor(m_version), format, bitsPerPixel, qFactor,
                             ImageOrNull(saveOptions, m_version));
}
