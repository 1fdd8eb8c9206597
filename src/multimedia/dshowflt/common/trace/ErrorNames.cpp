/*
 * Turns numeric codes into words for trace lines: a table or a switch gives a constant name, and a
 * code without one is usually formatted as a number into a static buffer. HResultToString hands
 * Winsock codes on to WinsockErrorName, and EventDescription builds on the event and domain names.
 * A later call can overwrite an earlier formatted text; only WinsockEventNames rotates through
 * several buffers. winsock2.h stands before the other headers because windows.h may otherwise
 * bring in the older winsock.h, whose declarations clash with it.
 */
#include <winsock2.h>

#include "common/trace/ErrorNames.h"

#include <cstdio>
#include <cstring>

#include <dvdevcod.h>
#include <evcode.h>

#include "common/trace/CodeNames.h"
#include "common/trace/TextRing.h"
#include "common/trace/Trace.h"
#include "common/trace/ValueFormatters.h"

namespace {

// The low words of these bounds are 10000 and 11999, the span of error numbers that
// HResultToString passes to WinsockErrorName.
constexpr DWORD kWinsockFirst = 0x80072710;
constexpr DWORD kWinsockLast = 0x80072EDF;
constexpr DWORD kRasterFirst = 0x8005F000;
constexpr DWORD kRasterLast = 0x8005FFFF;
constexpr UINT kRegisteredFirst = 0xC000;
constexpr UINT kRegisteredLast = 0xFFFF;

// Takes both the raster and the hexadecimal texts of HResultToString, so each replaces the one
// before. An unknown Winsock code goes to g_winsockText instead.
char g_madeName[100];
char g_winsockText[100];

struct EventBit {
    DWORD bit;
    const char* name;
};

const EventBit kWinsockEvents[] = {
    {FD_READ, "FD_READ"},   {FD_WRITE, "FD_WRITE"}, {FD_CONNECT, "FD_CONNECT"},
    {FD_CLOSE, "FD_CLOSE"}, {FD_OOB, "FD_OOB"},     {FD_ACCEPT, "FD_ACCEPT"},
};

const char* const kDvdDomains[] = {"DVD_DOMAIN_FirstPlay", "DVD_DOMAIN_VideoManagerMenu",
                                   "DVD_DOMAIN_VideoTitleSetMenu", "DVD_DOMAIN_Title", "DVD_DOMAIN_Stop"};

const char* UnknownWinsockError(DWORD shown) {
    snprintf(g_winsockText, sizeof(g_winsockText), "Unknown Winsock error (%ld=0x%08lX)", static_cast<long>(shown),
             static_cast<unsigned long>(shown));
    return g_winsockText;
}

// Only an unknown device is written to text; a known one returns a literal and leaves text
// untouched, so callers must use the return value.
const char* VmrDeviceName(LONG_PTR device, char* text, size_t size) {
    switch (device) {
    case 1:
        return "VMR_RENDER_DEVICE_OVERLAY";
    case 2:
        return "VMR_RENDER_DEVICE_VIDMEM";
    case 4:
        return "VMR_RENDER_DEVICE_SYSMEM";
    default:
        snprintf(text, size, "Unknown device (%ld)", static_cast<long>(device));
        return text;
    }
}

// A DVD time code: one BCD byte each for hours, minutes and seconds, then
// six bits of frames; frames at 30 per second when asked, else 25.
void DescribeDvdTime(char* text, size_t size, LONG_PTR timeCode, LONG_PTR thirtyFrames) {
    const DWORD code = static_cast<DWORD>(timeCode);
    // The hours sit in the lowest byte, then minutes and seconds: 0x15302001 reads as 01:20:30,
    // with 15 frames in the top byte.
    const int digits[6] = {static_cast<int>((code >> 4) & 0xF),  static_cast<int>(code & 0xF),
                           static_cast<int>((code >> 12) & 0xF), static_cast<int>((code >> 8) & 0xF),
                           static_cast<int>((code >> 20) & 0xF), static_cast<int>((code >> 16) & 0xF)};
    // Only two bits count as tens of frames; the top two bits of the code are left out.
    const int frames = static_cast<int>((code >> 28) & 0x3) * 10 + static_cast<int>((code >> 24) & 0xF);
    // MulDiv rounds to the nearest millisecond: 15 frames are 500 ms at 30 per second and 600 ms
    // at 25, and a single frame at 30 is 33 ms.
    const int frameMs = MulDiv(frames, 1000, thirtyFrames ? 30 : 25);
    const LONGLONG totalMs =
        ((static_cast<LONGLONG>(digits[0] * 10 + digits[1]) * 60 + (digits[2] * 10 + digits[3])) * 60 +
         (digits[4] * 10 + digits[5])) *
            1000 +
        frameMs;
    snprintf(text, size, "(EC_DVD_CURRENT_TIME, %d%d:%d%d:%d%d.%03d[%s])", digits[0], digits[1], digits[2], digits[3],
             digits[4], digits[5], frameMs, FormatMs64(totalMs));
}

}  // namespace

const char* HResultToString(HRESULT hr) {
    const DWORD code = static_cast<DWORD>(hr);
    // Both ranges are tested before the table, so a row of HResultNames inside them would never be
    // shown. 0x80072733 is passed on as 0x2733, which is 10035, WSAEWOULDBLOCK.
    if (code >= kWinsockFirst && code <= kWinsockLast) return WinsockErrorName(code & 0xFFFF);
    // The unsigned subtraction below wraps and the cast makes it negative: 0x8005F003 is shown as
    // -3.
    if (code >= kRasterFirst && code <= kRasterLast) {
        // The toolkit's own negative return code.
        snprintf(g_madeName, sizeof(g_madeName), "KOVAKIT Raster Error (%d)", static_cast<int>(kRasterFirst - code));
        return g_madeName;
    }
    if (const CodeName* row = FindCodeName(code, HResultNames, HResultNameCount)) return row->name;
    snprintf(g_madeName, sizeof(g_madeName), "0x%08lX", static_cast<unsigned long>(code));
    return g_madeName;
}

// No lookup happens while tracing is off, so a caller that needs the text regardless must use
// HResultToString.
const char* GetErrorName(HRESULT hr) { return IsTraceEnabled() ? HResultToString(hr) : ""; }

const char* WinsockErrorName(DWORD error) {
    // The lookup takes the low word only, so a full Winsock HRESULT finds its row too; an unknown
    // code is shown with all the bits passed in.
    if (const CodeName* row = FindCodeName(error & 0xFFFF, WinsockErrorNames, WinsockErrorNameCount)) {
        return row->name;
    }
    return UnknownWinsockError(error);
}

const char* WinsockEventNames(DWORD events) {
    static CTextRing<4, 100> ring;
    char* text = ring.Next();
    size_t used = 0;
    text[0] = '\0';
    DWORD rest = events;
    for (const EventBit& named : kWinsockEvents) {
        if (!(events & named.bit)) continue;
        // snprintf returns the uncut length, so used stays inside the buffer only while everything
        // fits: the six names with separators take 63 characters and the remainder at most 13
        // more, out of 100. Extending the table means checking this sum again.
        used += static_cast<size_t>(snprintf(text + used, ring.kSize - used, "%s%s", used ? " | " : "", named.name));
        rest &= ~named.bit;
    }
    // 0x41 gives "FD_READ | 0x00000040". Without any bits the text is "0x00000000" rather than
    // empty.
    if (rest || used == 0) {
        snprintf(text + used, ring.kSize - used, "%s0x%08lX", used ? " | " : "", static_cast<unsigned long>(rest));
    }
    return text;
}

const char* EventCodeName(DWORD code) {
    static char text[30];
    if (const CodeName* row = FindCodeName(code, EventCodeNames, EventCodeNameCount)) return row->name;
    snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(code));
    return text;
}

const char* WindowMessageName(UINT message) {
    // Fits the 16 characters around a registered name, up to 259 characters of the name, and the
    // terminator.
    static char text[290];
    if (const CodeName* row = FindCodeName(message, WindowMessageNames, WindowMessageNameCount)) return row->name;
    if (message >= kRegisteredFirst && message <= kRegisteredLast) {
        char name[MAX_PATH] = "";
        // Registered window messages and clipboard formats share one system name table, so the
        // clipboard call finds message names as well. If it finds none, the text ends after the
        // equals sign.
        GetClipboardFormatNameA(message, name, MAX_PATH);
        snprintf(text, sizeof(text), "Reg(0x%08X)=%s", message, name);
    } else {
        snprintf(text, sizeof(text), "0x%08X", message);
    }
    return text;
}

const char* DvdDomainName(int domain) {
    static char text[50];
    // Domains count from 1, the array from 0.
    if (domain >= 1 && domain <= 5) return kDvdDomains[domain - 1];
    snprintf(text, sizeof(text), "Unknown domain (%d)", domain);
    return text;
}

// The cases are the values of DirectShow's FILTER_STATE.
const char* FilterStateName(int state) {
    static char text[30];
    switch (state) {
    case 0:
        return "Stopped";
    case 1:
        return "Paused";
    case 2:
        return "Running";
    default:
        snprintf(text, sizeof(text), "Unknown (%d)", state);
        return text;
    }
}

// Returns literals only, so no result is overwritten by a later call.
const char* DllReasonName(DWORD reason) {
    switch (reason) {
    case DLL_PROCESS_DETACH:
        return "DLL_PROCESS_DETACH";
    case DLL_PROCESS_ATTACH:
        return "DLL_PROCESS_ATTACH";
    case DLL_THREAD_ATTACH:
        return "DLL_THREAD_ATTACH";
    case DLL_THREAD_DETACH:
        return "DLL_THREAD_DETACH";
    default:
        return "Unknown";
    }
}

const char* EventDescription(long code, LONG_PTR param1, LONG_PTR param2) {
    static char text[100];
    char detail[40];
    switch (code) {
    case EC_DVD_DOMAIN_CHANGE:
        snprintf(text, sizeof(text), "(EC_DVD_DOMAIN_CHANGE, %s)", DvdDomainName(static_cast<int>(param1)));
        break;
    case EC_VIDEO_SIZE_CHANGED:
        // The width is in the low word and the height in the high word: 0x01E00280 shows as 640 x
        // 480.
        snprintf(text, sizeof(text), "(EC_VIDEO_SIZE_CHANGED, %d x %d)", LOWORD(param1), HIWORD(param1));
        break;
    case EC_VMR_RENDERDEVICE_SET:
        snprintf(text, sizeof(text), "(EC_VMR_RENDERDEVICE_SET, %s)", VmrDeviceName(param1, detail, sizeof(detail)));
        break;
    case EC_DVD_CURRENT_TIME:
        DescribeDvdTime(text, sizeof(text), param1, param2);
        break;
    default:
        // Going through ULONG_PTR keeps a negative parameter at its own width: in a 32-bit build
        // -1 shows as 0xFFFFFFFF, not sign-extended to sixteen digits.
        snprintf(text, sizeof(text), "(%s, 0x%08llX[%lld], 0x%08llX[%lld])", EventCodeName(static_cast<DWORD>(code)),
                 static_cast<unsigned long long>(static_cast<ULONG_PTR>(param1)), static_cast<long long>(param1),
                 static_cast<unsigned long long>(static_cast<ULONG_PTR>(param2)), static_cast<long long>(param2));
        break;
    }
    return text;
}
