/*
 * Builds memory streams from byte vectors and reads them back, reporting failed stream calls as
 * test failures without ending the test. BytesOf relies on PositionOf to put the stream back where
 * it stood.
 */
#include "PersistenceTesting.h"

#include <cstdio>

#include <gtest/gtest.h>

using comsupport::ComPtr;

ComPtr<IStream> StreamOf(const std::vector<BYTE>& bytes) {
    ComPtr<IStream> stream;
    // TRUE lets the stream free its memory block with its last reference.
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.ReleaseAndGetAddressOf()), S_OK);
    if (!stream) return stream;
    ULONG written = 0;
    if (!bytes.empty()) {
        EXPECT_EQ(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written), S_OK);
    }
    LARGE_INTEGER start = {};
    EXPECT_EQ(stream->Seek(start, STREAM_SEEK_SET, nullptr), S_OK);
    return stream;
}

ULONGLONG PositionOf(IStream* stream) {
    LARGE_INTEGER none = {};
    ULARGE_INTEGER position = {};
    // Moving by zero from the current place reports the position without changing it.
    EXPECT_EQ(stream->Seek(none, STREAM_SEEK_CUR, &position), S_OK);
    return position.QuadPart;
}

std::vector<BYTE> BytesOf(IStream* stream) {
    const ULONGLONG position = PositionOf(stream);
    STATSTG stat = {};
    // STATFLAG_NONAME leaves out the name string, which the caller would otherwise have to free.
    EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    std::vector<BYTE> bytes(static_cast<size_t>(stat.cbSize.QuadPart));
    LARGE_INTEGER offset = {};
    EXPECT_EQ(stream->Seek(offset, STREAM_SEEK_SET, nullptr), S_OK);
    ULONG read = 0;
    if (!bytes.empty()) {
        EXPECT_EQ(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read), S_OK);
    }
    offset.QuadPart = static_cast<LONGLONG>(position);
    EXPECT_EQ(stream->Seek(offset, STREAM_SEEK_SET, nullptr), S_OK);
    return bytes;
}

std::string Hex(const std::vector<BYTE>& bytes) {
    std::string text;
    char byte[4];
    for (BYTE b : bytes) {
        // Two digits, a space and the terminator fill the four chars: 0A and FF give "0A FF ",
        // trailing space included.
        std::snprintf(byte, sizeof(byte), "%02X ", b);
        text += byte;
    }
    return text;
}
