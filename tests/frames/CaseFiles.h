// The directory of one frame-road case, whose files the Linux-side check
// (check_frames.py) decodes, and the names it expects.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "TestFrames.h"

// The directory of one test case under a group that one Linux-side check
// reads: out\ holds what the filter writes, expect\ what a reader must find,
// manifest.json the expectations (written when the case ends).
class CaseFiles {
public:
    explicit CaseFiles(const wchar_t* group);
    ~CaseFiles();
    CaseFiles(const CaseFiles&) = delete;
    CaseFiles& operator=(const CaseFiles&) = delete;

    const std::wstring& Directory() const { return directory_; }
    std::wstring Out(const std::wstring& name = L"") const;
    // A file that is there before the frames come; it must stay byte for
    // byte unless a later expectation names it.
    void PutExisting(const std::wstring& name, const std::vector<BYTE>& bytes);
    void PutExistingFrom(const std::wstring& name, const std::wstring& source);

    // A page the reader must decode: pixels of a frame sent, or frame k of
    // a sample video (decoded by the check itself).
    struct Page {
        const Frame* frame = nullptr;
        const wchar_t* video = nullptr;
        int videoFrame = 0;
        int delayMs = -1;  // GIF pages: the delay the file must give
    };
    static Page Of(const Frame& frame, int delayMs = -1);
    static Page OfVideo(const wchar_t* video, int index, int delayMs = -1);
    // compare: "exact", or "reduce8" (the fixed 8-bit palette's nearest
    // colour, unless the picture has at most 256 colours).
    void ExpectImage(const std::wstring& name, const char* format, const std::vector<Page>& pages,
                     const char* compare = "exact", int loop = -1);
    // The exact set of names out\ must hold when the case ends.
    void ExpectListing(const std::vector<std::wstring>& names);

    // The names out\ holds now, sorted.
    std::vector<std::wstring> Listing() const;

private:
    std::wstring directory_;
    std::vector<std::wstring> existing_;
    std::vector<std::wstring> replaced_;
    std::vector<std::string> images_;
    std::vector<std::wstring> listing_;
    bool listingSet_ = false;
    int dumps_ = 0;
};

// stem + number padded to digits + extension: "img" 7 5 ".bmp" -> "img00007.bmp"
std::wstring Numbered(const std::wstring& stem, long number, int digits, const std::wstring& extension);
