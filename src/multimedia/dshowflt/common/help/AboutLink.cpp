/*
 * Builds the About page's link from a filter's display name. The name is first reduced to a
 * campaign name in a local buffer, then LinkWriter puts the fixed pieces and the encoded values
 * one after the other into the caller's buffer. Query values are read as UTF-16 code points,
 * turned into UTF-8 and written as percent escapes. The writer keeps the output terminated after
 * each piece and remembers when one did not fit, so the builder needs no checks between its calls.
 */
#include "common/help/AboutLink.h"

#include <cwchar>

#include <strsafe.h>

#include "common/help/HelpText.h"

const wchar_t kAboutSiteAddress[] = L"https://www.kova.example/";

namespace {

constexpr wchar_t kProductTag[] = L"KVFrmKeep2";
constexpr int kCampaignUnits = 100;

bool IsUnreserved(unsigned int c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'-' || c == L'.' ||
           c == L'_' || c == L'~';
}

// The code point at text (a lone surrogate reads as U+FFFD) and its units.
unsigned int NextCodePoint(const wchar_t* text, int* units) {
    const unsigned int first = static_cast<unsigned short>(text[0]);
    *units = 1;
    if (first >= 0xD800 && first <= 0xDBFF) {
        // At the end of the text this reads the terminator, which is no low surrogate, so the pair
        // test fails without a length check.
        const unsigned int second = static_cast<unsigned short>(text[1]);
        if (second >= 0xDC00 && second <= 0xDFFF) {
            *units = 2;
            // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
        }
        return 0xFFFD;
    }
    return (first >= 0xDC00 && first <= 0xDFFF) ? 0xFFFD : first;
}

// Writes one to four bytes and answers their count; bytes must have room for four. U+00E9 takes
// the two-byte branch: 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
int ToUtf8(unsigned int c, unsigned char* bytes) {
    if (c < 0x80) {
        bytes[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c < 0x800) {
        bytes[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
        bytes[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        bytes[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
        bytes[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 3;
    }
    bytes[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
    bytes[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
    bytes[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    bytes[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 4;
}

// Appends to a terminated buffer, a whole piece or nothing; once a piece
// does not fit, nothing more is added, so the link is cut at a boundary.
class LinkWriter {
public:
    LinkWriter(wchar_t* out, size_t capacity) : m_out(out), m_capacity(capacity) { m_out[0] = L'\0'; }

    void Append(const wchar_t* text) {
        for (; *text; ++text) Put(text, 1);
    }
    void AppendQueryValue(const wchar_t* value) {
        while (*value) {
            int units = 0;
            const unsigned int c = NextCodePoint(value, &units);
            if (IsUnreserved(c)) {
                // Unreserved characters are all ASCII, so one unit is the whole character.
                Put(value, 1);
            } else {
                PutEscaped(c);
            }
            value += units;
        }
    }

private:
    void Put(const wchar_t* piece, size_t units) {
        // The >= keeps a unit for the terminator: with capacity 10 and length 7, "%20" would need
        // 11 units and is dropped whole. m_full then refuses shorter pieces as well, which could
        // otherwise slip in after the gap.
        if (m_full || m_length + units >= m_capacity) {
            m_full = true;
            return;
        }
        wmemcpy(m_out + m_length, piece, units);
        m_length += units;
        m_out[m_length] = L'\0';
    }
    void PutEscaped(unsigned int c) {
        static const wchar_t kHex[] = L"0123456789ABCDEF";
        unsigned char bytes[4];
        const int count = ToUtf8(c, bytes);
        // Four UTF-8 bytes at three units each; Put takes the length, so no terminator is needed.
        wchar_t escaped[12];
        for (int i = 0; i < count; ++i) {
            escaped[3 * i] = L'%';
            escaped[3 * i + 1] = kHex[bytes[i] >> 4];
            escaped[3 * i + 2] = kHex[bytes[i] & 0x0F];
        }
        Put(escaped, static_cast<size_t>(3 * count));
    }

    wchar_t* m_out;
    size_t m_capacity;
    size_t m_length = 0;
    bool m_full = false;
};

}  // namespace

void BuildAboutLink(wchar_t* out, int outUnits, const wchar_t* displayName) {
    if (!out || outUnits < 1) return;
    wchar_t campaign[kCampaignUnits];
    // A cut is accepted here. If it splits a surrogate pair, the half left over is later encoded
    // as U+FFFD, "%EF%BF%BD".
    StringCchCopyW(campaign, kCampaignUnits, displayName ? displayName : L"");
    MakeCampaignName(campaign);

    LinkWriter link(out, outUnits < kHelpTextUnits ? static_cast<size_t>(outUnits) : kHelpTextUnits);
    link.Append(kAboutSiteAddress);
    link.Append(L"?utm_source=");
    link.AppendQueryValue(kProductTag);
    link.Append(L"&utm_medium=about_dialog&utm_campaign=");
    link.AppendQueryValue(campaign);
    link.Append(L"&SrcOrigin=");
    link.AppendQueryValue(campaign);
}

void MakeCampaignName(wchar_t* text) {
    if (!text) return;
    if (wchar_t* bracket = wcschr(text, L'(')) {
        while (bracket > text && bracket[-1] == L' ') --bracket;
        *bracket = L'\0';
    }
    ReplaceChar(text, L' ', L'-');
    ReplaceChar(text, L'/', L'-');
    ReplaceChar(text, L'.', L'-');
    // Brackets become parentheses only after the cut at '(' above; done earlier, "A [1]" would
    // turn into "A (1)" and be cut to "A".
    ReplaceChar(text, L'[', L'(');
    ReplaceChar(text, L']', L')');
}
