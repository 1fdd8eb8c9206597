/*
 * Builds the directory of one test case and the manifest.json that tells an outside reader what to
 * find in it. The constructor makes the folders; during the test the Put and Expect calls write
 * reference bytes at once but only collect names and JSON pieces in members. The destructor joins
 * these into the manifest, so an expectation has to be recorded while the object is alive. A name
 * put as existing that an image expectation also names drops out of the untouched list.
 */
#include "CaseFiles.h"

#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>

#include <comsupport/Handle.h>

#include "FileBytes.h"
#include "TestPaths.h"
#include "TextConversion.h"

using comsupport::UniqueHandle;

namespace {

std::string JsonText(const std::wstring& text) {
    std::string out = "\"";
    for (char c : Narrow(text)) {
        if (c == '\\') {
            out += '/';  // names within the case directory, for the reader
        } else if (c == '"') {
            out += "\\\"";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The separator goes in front of every name but the first, so no names give [] and two give ["a",
// "b"].
std::string JsonList(const std::vector<std::wstring>& names) {
    std::string out = "[";
    for (size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + JsonText(names[i]);
    return out + "]";
}

// The ASSERT_ macros return from this function only: a failed write is recorded as a test failure,
// but the caller carries on.
void WriteBytes(const std::wstring& path, const std::vector<BYTE>& bytes) {
    DWORD written = 0;
    {
        const UniqueHandle file(
            CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file.IsValid()) << Narrow(path);
        // written starts at 0, so a WriteFile that fails on non-empty data shows up as a wrong
        // count below.
        WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
    ASSERT_EQ(written, bytes.size());
}

}  // namespace

CaseFiles::CaseFiles(const wchar_t* group) {
    const std::wstring groupName = std::wstring(L"frames-") + group;
    const std::wstring root = WindowsPathOf(FRAMES_SCRATCH_UNIX_DIR);
    // CreateDirectoryW makes one level at a time, so parents come first. It fails when the
    // directory is there already, which is normal for a root and group shared by several cases, so
    // the result is not looked at.
    CreateDirectoryW(root.c_str(), nullptr);
    CreateDirectoryW((root + L"\\" + groupName).c_str(), nullptr);
    directory_ = ScratchDirectory((groupName + L"\\" + TestCaseName()).c_str());
    CreateDirectoryW(Out().c_str(), nullptr);
    CreateDirectoryW((directory_ + L"\\expect").c_str(), nullptr);
    CreateDirectoryW((directory_ + L"\\expect\\existing").c_str(), nullptr);
}

std::wstring CaseFiles::Out(const std::wstring& name) const {
    return directory_ + L"\\out" + (name.empty() ? L"" : L"\\" + name);
}

void CaseFiles::PutExisting(const std::wstring& name, const std::vector<BYTE>& bytes) {
    WriteBytes(Out(name), bytes);
    WriteBytes(directory_ + L"\\expect\\existing\\" + name, bytes);
    existing_.push_back(name);
}

void CaseFiles::PutExistingFrom(const std::wstring& name, const std::wstring& source) {
    const std::vector<BYTE> bytes = ReadFileBytes(source);
    ASSERT_FALSE(bytes.empty()) << Narrow(source);
    PutExisting(name, bytes);
}

CaseFiles::Page CaseFiles::Of(const Frame& frame, int delayMs) {
    Page page;
    // Only the address is kept: the frame must live until ExpectImage has written its pixels out.
    page.frame = &frame;
    page.delayMs = delayMs;
    return page;
}

CaseFiles::Page CaseFiles::OfVideo(const wchar_t* video, int index, int delayMs) {
    Page page;
    page.video = video;
    page.videoFrame = index;
    page.delayMs = delayMs;
    return page;
}

void CaseFiles::ExpectImage(const std::wstring& name, const char* format, const std::vector<Page>& pages,
                            const char* compare, int loop) {
    std::ostringstream j;
    j << "{\"file\": " << JsonText(name) << ", \"format\": \"" << format << "\", \"compare\": \"" << compare
      << "\", \"loop\": " << loop << ", \"pages\": [";
    for (size_t i = 0; i < pages.size(); ++i) {
        const Page& page = pages[i];
        j << (i ? ", " : "") << "{\"delay\": " << page.delayMs << ", ";
        if (page.frame) {
            // The counter runs on over all images of the case, so dumps do not overwrite each
            // other: two images of two pages use 0.rgb to 3.rgb.
            const std::wstring dump = L"expect\\" + std::to_wstring(dumps_++) + L".rgb";
            WriteBytes(directory_ + L"\\" + dump, page.frame->rgb);
            j << "\"rgb\": " << JsonText(dump) << ", \"width\": " << page.frame->width
              << ", \"height\": " << page.frame->height << "}";
        } else {
            j << "\"video\": " << JsonText(page.video) << ", \"frame\": " << page.videoFrame << "}";
        }
    }
    j << "]}";
    images_.push_back(j.str());
    replaced_.push_back(name);
}

void CaseFiles::ExpectListing(const std::vector<std::wstring>& names) {
    listing_ = names;
    // The flag tells an expected empty directory, written as [], from no expectation at all,
    // written as null.
    listingSet_ = true;
}

std::vector<std::wstring> CaseFiles::Listing() const {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((Out() + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    // The order FindNextFileW gives depends on the file system; sorting lets a test compare with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

CaseFiles::~CaseFiles() {
    // Cases that expect nothing of the readers leave no manifest.
    if (!listingSet_ && images_.empty() && existing_.empty()) return;
    std::vector<std::wstring> untouched;
    for (const std::wstring& name : existing_) {
        // With a and b put as existing and an image expected for b, only a is listed as untouched.
        if (std::find(replaced_.begin(), replaced_.end(), name) == replaced_.end()) untouched.push_back(name);
    }
    std::ostringstream j;
    j << "{\"untouched\": " << JsonList(untouched) << ",\n \"listing\": " << (listingSet_ ? JsonList(listing_) : "null")
      << ",\n \"images\": [";
    for (size_t i = 0; i < images_.size(); ++i) j << (i ? ",\n  " : "\n  ") << images_[i];
    j << "]}\n";
    const std::string text = j.str();
    WriteBytes(directory_ + L"\\manifest.json", std::vector<BYTE>(text.begin(), text.end()));
}

// A number that already has enough digits is left whole: 123456 with 5 digits stays 123456.
std::wstring Numbered(const std::wstring& stem, long number, int digits, const std::wstring& extension) {
    std::wstring value = std::to_wstring(number);
    if (static_cast<int>(value.size()) < digits) value.insert(0, static_cast<size_t>(digits) - value.size(), L'0');
    return stem + value + extension;
}
