// Readable names of media GUIDs, compression texts, the rings of static
// texts and time-stamped names.
#include <cstring>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include <dshow.h>

#include "common/media/MediaGuids.h"
#include "common/media/MediaTypeNames.h"

namespace {

// A row keeps only the address of its GUID, so the GUID has to outlive the table; the rows below
// point at GUID constants.
struct NameRow {
    const GUID* guid;
    const char* name;
};

// The text has 38 characters: two braces, 32 hexadecimal digits and four hyphens. The buffer needs
// a 39th place for the terminating zero, which the returned string leaves out. Narrowing each
// wchar_t to a char loses nothing, because all of these characters are ASCII.
std::string RegistryForm(const GUID& guid) {
    wchar_t wide[39];
    StringFromGUID2(guid, wide, 39);
    return std::string(wide, wide + 38);
}

TEST(MediaTypeNamesTest, EveryNamedFormatMajorTypeAndTimeFormat) {
    const NameRow formats[] = {
        {&FORMAT_VideoInfo, "FORMAT_VideoInfo"},
        {&FORMAT_VideoInfo2, "FORMAT_VideoInfo2"},
        {&FORMAT_WaveFormatEx, "FORMAT_WaveFormatEx"},
        {&FORMAT_MPEG2Video, "FORMAT_MPEG2Video"},
        {&FORMAT_MPEG2Audio, "FORMAT_MPEG2Audio"},
        {&FORMAT_DVD_LPCMAudio, "FORMAT_DVD_LPCMAudio"},
        {&FORMAT_DolbyAC3, "FORMAT_DolbyAC3"},
        {&FORMAT_DvInfo, "FORMAT_DvInfo"},
        {&FORMAT_None, "FORMAT_None"},
        {&FORMAT_MPEGVideo, "FORMAT_MPEGVideo"},
        {&FORMAT_KGRYVideoInfo, "FORMAT_KGRYVideoInfo"},
        {&FORMAT_MPEGStreams, "FORMAT_MPEGStreams"},
    };
    // A wrong name is reported and the loop goes on, so one run shows each row that differs.
    for (const NameRow& row : formats) EXPECT_STREQ(row.name, GetFormatTypeName(row.guid));

    const NameRow majors[] = {
        {&MEDIATYPE_Video, "MEDIATYPE_Video"},
        {&MEDIATYPE_Audio, "MEDIATYPE_Audio"},
        {&MEDIATYPE_Text, "MEDIATYPE_Text"},
        {&MEDIATYPE_Midi, "MEDIATYPE_Midi"},
        {&MEDIATYPE_Stream, "MEDIATYPE_Stream"},
        {&MEDIATYPE_Interleaved, "MEDIATYPE_Interleaved"},
        {&MEDIATYPE_File, "MEDIATYPE_File"},
        {&MEDIATYPE_ScriptCommand, "MEDIATYPE_ScriptCommand"},
        {&MEDIATYPE_AUXLine21Data, "MEDIATYPE_AUXLine21Data"},
        {&MEDIATYPE_DTVCCData, "MEDIATYPE_DTVCCData"},
        {&MEDIATYPE_MSTVCaption, "MEDIATYPE_MSTVCaption"},
        {&MEDIATYPE_VBI, "MEDIATYPE_VBI"},
        {&MEDIATYPE_Timecode, "MEDIATYPE_Timecode"},
        {&MEDIATYPE_KMRT, "MEDIATYPE_KMRT"},
        {&MEDIATYPE_URL_STREAM, "MEDIATYPE_URL_STREAM"},
    };
    for (const NameRow& row : majors) EXPECT_STREQ(row.name, GetMajorTypeName(row.guid));

    const NameRow timeFormats[] = {
        {&TIME_FORMAT_MEDIA_TIME, "Time"},
        {&TIME_FORMAT_FRAME, "Frame"},
        {&TIME_FORMAT_BYTE, "Byte"},
        {&TIME_FORMAT_SAMPLE, "Sample"},
        {&TIME_FORMAT_FIELD, "Field"},
        {&TIME_FORMAT_NONE, "None"},
        {&TIME_FORMAT_ABSOLUTE_TIME, "Absolute time"},
    };
    for (const NameRow& row : timeFormats) EXPECT_STREQ(row.name, GetTimeFormatName(row.guid));
    // A null pointer must give a text and not be dereferenced.
    EXPECT_STREQ("(NULL)", GetTimeFormatName(nullptr));
}

TEST(MediaTypeNamesTest, OtherGuidsByTheirRegistryForm) {
    EXPECT_STREQ("GUID_NULL", GetMajorTypeName(&GUID_NULL));
    EXPECT_STREQ("GUID_NULL", GetFormatTypeName(&GUID_NULL));
    EXPECT_STREQ("MEDIASUBTYPE_UDPStream", GetGuidName(&MEDIASUBTYPE_UDPStream));
    EXPECT_STREQ("MEDIASUBTYPE_UDPStream", GetMajorTypeName(&MEDIASUBTYPE_UDPStream));
    // The literal pins the exact spelling, capitals and braces included, without leaning on
    // RegistryForm.
    EXPECT_STREQ("{E436EB7D-524F-11CE-9F53-0020AF0BA770}", GetFormatTypeName(&MEDIASUBTYPE_RGB24));
    // Each lookup knows names of its own kind only: FORMAT_VideoInfo has a name among the format
    // types, but as a major type it falls back to its registry form. The std::string on the left
    // makes EXPECT_EQ compare characters and not addresses.
    EXPECT_EQ(RegistryForm(FORMAT_VideoInfo), GetMajorTypeName(&FORMAT_VideoInfo));
    EXPECT_EQ(RegistryForm(MEDIATYPE_Video), GetTimeFormatName(&MEDIATYPE_Video));
    EXPECT_EQ(RegistryForm(TIME_FORMAT_FRAME), GetGuidName(&TIME_FORMAT_FRAME));
}

TEST(MediaTypeNamesTest, CompressionNames) {
    const GUID bitfields = {3, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    const GUID png = {5, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    // Read from the low byte up, 0x4241 is 'A' (0x41), 'B' (0x42) and two zero bytes.
    const GUID shortCode = {0x4241, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    const GUID rgb = {0, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    // The characters come from the low byte up: 0x32595559 holds 59 55 59 32, which is "YUY2".
    EXPECT_STREQ("0x32595559 (YUY2)", GetCompressionName(&MEDIASUBTYPE_YUY2));
    EXPECT_STREQ("0x73646976 (vids)", GetCompressionName(&MEDIATYPE_Video));
    EXPECT_STREQ("0x5952474B (KGRY)", GetCompressionName(&MEDIASUBTYPE_KGRY));
    // A FOURCC with a zero byte prints as far as the zero.
    EXPECT_STREQ("0x00004241 (AB)", GetCompressionName(&shortCode));
    // Only the first field of this GUID is zero. Its tail is that of the FOURCC GUIDs, so it reads
    // as compression 0 and stays distinct from GUID_NULL below.
    EXPECT_STREQ("RGB", GetCompressionName(&rgb));
    EXPECT_STREQ("BITFIELDS", GetCompressionName(&bitfields));
    EXPECT_STREQ("PNG", GetCompressionName(&png));
    // RGB24 lacks the FOURCC tail, so its first field must not be read as a compression code and
    // the whole GUID is printed.
    EXPECT_STREQ("{E436EB7D-524F-11CE-9F53-0020AF0BA770}", GetCompressionName(&MEDIASUBTYPE_RGB24));
    EXPECT_STREQ("GUID_NULL", GetCompressionName(&GUID_NULL));
}

TEST(MediaTypeNamesTest, RingsOfFourTexts) {
    const GUID guids[5] = {MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32, MEDIASUBTYPE_RGB555, MEDIASUBTYPE_RGB565,
                           MEDIASUBTYPE_RGB8};
    const char* texts[5];
    // Five calls are one more than the ring holds, so the last must land where the first did.
    for (int i = 0; i < 5; ++i) texts[i] = GetGuidName(&guids[i]);
    // For two const char* values EXPECT_NE compares addresses, which is what tells one ring place
    // from another.
    for (int i = 1; i < 4; ++i) EXPECT_NE(texts[0], texts[i]);
    EXPECT_EQ(texts[0], texts[4]);
    // The first pointer now reads the fifth GUID's text. A caller may therefore keep a text over
    // three further calls, but not over a fourth.
    EXPECT_EQ(RegistryForm(MEDIASUBTYPE_RGB8), texts[0]);
    EXPECT_EQ(RegistryForm(MEDIASUBTYPE_RGB32), texts[1]);

    // The compression ring turns on every call, constant answers included.
    const char* first = GetCompressionName(&MEDIASUBTYPE_YUY2);
    // The results of these calls are dropped because only the turning of the ring matters:
    // together with the first call they use up all four places.
    GetCompressionName(&MEDIASUBTYPE_UYVY);
    GetCompressionName(&MEDIASUBTYPE_RGB24);  // its text lies in the GUID ring
    const GUID rgb = {0, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    GetCompressionName(&rgb);
    EXPECT_STREQ("0x32595559 (YUY2)", first);
    // The fifth call gets the first place again, so the same address now holds the YVYU text.
    EXPECT_EQ(first, GetCompressionName(&MEDIASUBTYPE_YVYU));
    EXPECT_STREQ("0x55595659 (YVYU)", first);

    SYSTEMTIME time = {};
    const char* stamp = MakeTimeStampedNameAt("a", ".b", time);
    // Three more calls take the remaining places of this ring, and the next one comes back to the
    // first.
    for (int i = 0; i < 3; ++i) EXPECT_NE(stamp, MakeTimeStampedNameAt("c", ".d", time));
    EXPECT_EQ(stamp, MakeTimeStampedNameAt("e", ".f", time));
    EXPECT_STREQ("e00_00_00_000.f", stamp);
}

TEST(MediaTypeNamesTest, TimeStampedNames) {
    SYSTEMTIME time = {};
    time.wHour = 9;
    time.wMinute = 5;
    time.wSecond = 3;
    time.wMilliseconds = 45;
    EXPECT_STREQ("cap09_05_03_045.bmp", MakeTimeStampedNameAt("cap", ".bmp", time));
    time.wHour = 23;
    time.wMinute = 59;
    time.wSecond = 59;
    time.wMilliseconds = 999;
    EXPECT_STREQ("23_59_59_999", MakeTimeStampedNameAt("", "", time));

    // A name longer than its buffer is cut at 259 characters.
    const std::string prefix(250, 'p');
    const std::string suffix(100, 's');
    // Uncut, the name would have 250 + 12 + 100 = 362 characters. The 259 that fit are the prefix
    // and nine characters of the time, so the milliseconds and the whole suffix are lost.
    const char* cut = MakeTimeStampedNameAt(prefix.c_str(), suffix.c_str(), time);
    ASSERT_EQ(259u, strlen(cut));
    EXPECT_EQ(prefix + "23_59_59_", std::string(cut));

    // The local time, read between two readings of the clock.
    SYSTEMTIME before, after;
    GetLocalTime(&before);
    const std::string name = MakeTimeStampedName("cap", ".bmp");
    GetLocalTime(&after);
    std::smatch parts;
    // The match must succeed before the parts are converted, because std::stoi throws on an empty
    // part. The parts refer into name, which therefore has to be a variable that lives on.
    ASSERT_TRUE(std::regex_match(name, parts, std::regex(R"(cap(\d{2})_(\d{2})_(\d{2})_(\d{3})\.bmp)")));
    // Counts from midnight, so that two readings compare as plain numbers: 09:05:03.045 becomes
    // 32703045.
    const auto milliseconds = [](int hour, int minute, int second, int ms) {
        return ((hour * 60 + minute) * 60 + second) * 1000 + ms;
    };
    const int stamped =
        milliseconds(std::stoi(parts[1]), std::stoi(parts[2]), std::stoi(parts[3]), std::stoi(parts[4]));
    const int from = milliseconds(before.wHour, before.wMinute, before.wSecond, before.wMilliseconds);
    const int to = milliseconds(after.wHour, after.wMinute, after.wSecond, after.wMilliseconds);
    // The count restarts at midnight: 23:59:59.999 is 86399999 and the next millisecond is 0,
    // which leaves no range to test against.
    if (from <= to) {  // not across midnight
        EXPECT_LE(from, stamped);
        EXPECT_LE(stamped, to);
    }
}

}  // namespace
