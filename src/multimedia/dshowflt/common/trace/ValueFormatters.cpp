/*
 * Turns numbers, durations and VARIANTs into short narrow texts for trace lines. A formatter
 * writes into the next slot of a static ring and returns that slot, so a text is overwritten once
 * the ring comes round again. The plain number formatters share one ring; the VARIANT formatter
 * draws on it too, then copies the result into a ring of its own.
 */
#include "common/trace/ValueFormatters.h"

#include <cstdio>

#include "common/trace/TextRing.h"
#include "common/trace/Trace.h"

namespace {

constexpr LONGLONG kMaxInt64 = 0x7FFFFFFFFFFFFFFFLL;
constexpr LONGLONG kHalfMaxInt64 = 0x3FFFFFFFFFFFFFFFLL;
constexpr LONGLONG kQuarterMaxInt64 = 0x1FFFFFFFFFFFFFFFLL;
// The smallest LONGLONG lies one below this value and is therefore shown as "MIN_INT64/2-".
constexpr LONGLONG kMinInt64 = -kMaxInt64;  // 0x8000000000000001, as the trace names it
constexpr LONGLONG kThousand = 1000;
constexpr LONGLONG kMillion = kThousand * kThousand;
constexpr LONGLONG kBillion = kThousand * kMillion;

CTextRing<4, 100> g_numbers;

// Only the leading group carries the sign and goes unpadded; the others keep three digits, so
// 1000005 gives "1 000 005". Billions are not split further: 1234567890123 gives "1234 567 890
// 123".
void FormatDigitGroups(char* text, size_t size, LONGLONG value) {
    const char* sign = value < 0 ? "-" : "";
    // Negating in unsigned arithmetic is defined even for the smallest LONGLONG, whose magnitude a
    // signed type cannot hold.
    const ULONGLONG magnitude = value < 0 ? 0 - static_cast<ULONGLONG>(value) : static_cast<ULONGLONG>(value);
    const int ones = static_cast<int>(magnitude % 1000);
    const int thousands = static_cast<int>(magnitude / 1000 % 1000);
    const int millions = static_cast<int>(magnitude / kMillion % 1000);
    if (magnitude < 1000) {
        snprintf(text, size, "%lld", value);
    } else if (magnitude < static_cast<ULONGLONG>(kMillion)) {
        snprintf(text, size, "%s%d %03d", sign, thousands, ones);
    } else if (magnitude < static_cast<ULONGLONG>(kBillion)) {
        snprintf(text, size, "%s%llu %03d %03d", sign, magnitude / kMillion, thousands, ones);
    } else {
        snprintf(text, size, "%s%llu %03d %03d %03d", sign, magnitude / kBillion, millions, thousands, ones);
    }
}

// The limits differ by sign: 1024000 is already "0.976MB", while -1024000 is still "-1000KB".
// Shifting drops the remainder, so 10000 gives "9KB".
void FormatByteSize(char* text, size_t size, LONGLONG value) {
    const ULONGLONG magnitude = value < 0 ? 0 - static_cast<ULONGLONG>(value) : static_cast<ULONGLONG>(value);
    if (value >= -10000 && value <= 9999) {
        snprintf(text, size, "%lld bytes", value);
    } else if (value >= 10000 && value < 1024000) {
        snprintf(text, size, "%lluKB", magnitude >> 10);
    } else if (value >= -1048576 && value < -10000) {
        snprintf(text, size, "-%lluKB", magnitude >> 10);
    } else {
        // Thousandths of a megabyte from the kilobytes below it.
        snprintf(text, size, "%s%llu.%03lluMB", value < 0 ? "-" : "", magnitude >> 20,
                 ((magnitude >> 10) & 1023) * 1000 / 1024);
    }
}

}  // namespace

const char* FormatDouble(double value) {
    char* text = g_numbers.Next();
    snprintf(text, g_numbers.kSize, "%f", value);
    return text;
}

const char* FormatInt64(LONGLONG value) {
    char* text = g_numbers.Next();
    snprintf(text, g_numbers.kSize, "%lld", value);
    return text;
}

const char* FormatUInt64(ULONGLONG value) {
    char* text = g_numbers.Next();
    snprintf(text, g_numbers.kSize, "%llu", value);
    return text;
}

const char* FormatVariant(const VARIANT* value) {
    static CTextRing<4, 100> ring;
    char* text = ring.Next();
    if (!value) {
        snprintf(text, ring.kSize, "(NULL)");
        return text;
    }
    const char* number = nullptr;
    switch (value->vt) {
    case VT_I1:
        number = FormatInt64(value->cVal);
        break;
    case VT_I2:
        number = FormatInt64(value->iVal);
        break;
    case VT_I4:
        number = FormatInt64(value->lVal);
        break;
    case VT_INT:
        number = FormatInt64(value->intVal);
        break;
    case VT_I8:
        number = FormatInt64(value->llVal);
        break;
    case VT_UI1:
        number = FormatUInt64(value->bVal);
        break;
    case VT_UI2:
        number = FormatUInt64(value->uiVal);
        break;
    case VT_UI4:
        number = FormatUInt64(value->ulVal);
        break;
    case VT_UINT:
        number = FormatUInt64(value->uintVal);
        break;
    case VT_UI8:
        number = FormatUInt64(value->ullVal);
        break;
    case VT_R4:
        number = FormatDouble(value->fltVal);
        break;
    case VT_R8:
        number = FormatDouble(value->dblVal);
        break;
    case VT_BSTR:
        // By convention a NULL BSTR is an empty string, and %ls needs a real pointer. A long
        // string is cut to the slot.
        snprintf(text, ring.kSize, "%ls", value->bstrVal ? value->bstrVal : L"");
        return text;
    default:
        // By-reference and array variants land here as well, because their flag bits make vt
        // differ from the cases above; only the low 32 bits of the value are shown and no pointer
        // is followed.
        snprintf(text, ring.kSize, "(Type=%8X,val=%08lX)", value->vt, static_cast<unsigned long>(value->ulVal));
        return text;
    }
    // The number still sits in the shared ring; the copy lets this result outlast later calls of
    // the plain number formatters.
    snprintf(text, ring.kSize, "%s", number);
    return text;
}

const char* FormatMs64(LONGLONG ms) {
    static CTextRing<16, 50> ring;
    // Returns before a slot is taken; the result is still a valid text for %s.
    if (!IsTraceEnabled()) return "";
    char* text = ring.Next();
    if (ms >= 1000) {
        snprintf(text, ring.kSize, "%lld.%03ds", ms / 1000, static_cast<int>(ms % 1000));
    } else if (ms > -1000) {
        // Values from -999 to 999 stay in milliseconds. In the seconds form -500 would lose its
        // sign, because -500 / 1000 is 0.
        snprintf(text, ring.kSize, "%dms", static_cast<int>(ms));
    } else {
        // The remainder of a negative value is negative: its magnitude is shown.
        snprintf(text, ring.kSize, "%lld.%03ds", ms / 1000, static_cast<int>(-(ms % 1000)));
    }
    return text;
}

// The order of the tests matters: each upper limit would also catch the larger values named before
// it, and MIN_INT64 must be tested before the half range that contains it. What remains needs at
// most 23 characters as digit groups, as in "-4611686018 427 387 902".
const char* FormatInt64Human(LONGLONG value) {
    static CTextRing<8, 30> ring;
    char* text = ring.Next();
    if (value == kMaxInt64) {
        snprintf(text, ring.kSize, "MAX_INT64");
    } else if (value >= kHalfMaxInt64) {
        snprintf(text, ring.kSize, "MAX_INT64/2+");
    } else if (value >= kQuarterMaxInt64) {
        snprintf(text, ring.kSize, "MAX_INT64/4+");
    } else if (value == kMinInt64) {
        snprintf(text, ring.kSize, "MIN_INT64");
    } else if (value <= -kHalfMaxInt64) {
        snprintf(text, ring.kSize, "MIN_INT64/2-");
    } else if (TraceFlags & TRACE_DIGIT_GROUPS) {
        FormatDigitGroups(text, ring.kSize, value);
    } else {
        FormatByteSize(text, ring.kSize, value);
    }
    return text;
}
