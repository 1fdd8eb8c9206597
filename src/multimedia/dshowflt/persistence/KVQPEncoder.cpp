/*
 * Turns bytes into quoted-printable text and back, keeping in m_pending what cannot be written
 * yet. Encoding works line by line: FillLine appends input until the line is ready and
 * m_pendingEnd marks its end, EmitLine writes that part and moves the rest to the front, and
 * Finish drains what remains. Decoding feeds single bytes to a state machine whose m_state tells
 * what the held text may become. Both directions use the same buffer and m_count, so text left
 * over from one would be taken for the other's.
 */
#include "persistence/KVQPEncoder.h"

#include <cstring>

namespace {

const char kDigits[] = "0123456789ABCDEF";

// Decoding states besides the base's finished and error states.
constexpr LONG kNormal = 0;
constexpr LONG kBlanks = 1;       // blanks held: trailing ones are dropped
constexpr LONG kEscape = 2;       // "=" held
constexpr LONG kEscapeHex = 3;    // "=" and one hex digit held
constexpr LONG kSoftBreak = 4;    // "=" and blanks held
constexpr LONG kSoftBreakCr = 5;  // "=", blanks and a carriage return held

// Narrower than what the decoder accepts: "@" (64) lies outside these ranges and goes out as
// "=40", although IsPrintable takes it as it stands. Tab is outside too.
bool IsLiteral(BYTE c) {
    return c == 32 || (c >= 37 && c <= 60) || c == 62 || c == 63 || (c >= 65 && c <= 90) || c == 95 ||
           (c >= 97 && c <= 122);
}

// The gap at 61 is "=", which opens an escape and has its own branch in DecodeByte.
bool IsPrintable(BYTE c) { return (c >= 33 && c <= 60) || (c >= 62 && c <= 126); }

bool IsBlank(BYTE c) { return c == ' ' || c == '\t'; }

// Escapes carry upper-case digits only.
int HexValue(BYTE c) {
    // A lower-case digit answers -1, so "=3d" decodes to the same three characters and not to "=".
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

CKVQPEncoder::CKVQPEncoder() : m_escapeFrom(false), m_escapeDot(false), m_pendingEnd(0), m_copied(0) {
    m_finalBreak = true;
    (void)m_pending.SetData(nullptr, kPendingBytes);
}

void CKVQPEncoder::Reset() {
    ResetPositions();
    // The mail escapes are switched off here too, so a derived encoder that wants them must set
    // them again after a reset.
    m_escapeFrom = false;
    m_escapeDot = false;
    m_pendingEnd = 0;
    m_copied = 0;
    Empty();
    (void)m_pending.SetData(nullptr, kPendingBytes);
}

// ------------------------------------------------------- the pending line

void CKVQPEncoder::AppendPending(const char* text, LONG n) {
    // A line is broken long before it could fill the pending buffer; what
    // would not fit is never written past it.
    if (m_pending.Capacity() - m_count < n) return;
    std::memcpy(Pending() + m_count, text, static_cast<size_t>(n));
    m_count += n;
}

void CKVQPEncoder::AppendEscape(BYTE value) {
    // The high half of the byte comes first: 0xE9 gives digits 14 and 9, so "=E9".
    const char escape[] = {'=', kDigits[value >> 4], kDigits[value & 15]};
    AppendPending(escape, 3);
}

void CKVQPEncoder::ReplacePending(LONG at, const char* text, LONG n) {
    if (at < 0 || at >= m_count || m_pending.Capacity() - m_count < n - 1) return;
    BYTE* pending = Pending();
    // The tail moves first, or the new text would overwrite it; the areas overlap, which memmove
    // allows. One byte replaced by three adds two to m_count.
    std::memmove(pending + at + n, pending + at + 1, static_cast<size_t>(m_count - at - 1));
    std::memcpy(pending + at, text, static_cast<size_t>(n));
    m_count += n - 1;
}

void CKVQPEncoder::AppendLineBreak() {
    if (m_crlf) {
        AppendPending("\r\n", 2);
    } else {
        AppendPending("\n", 1);
    }
}

void CKVQPEncoder::EscapeTrailingBlank() {
    if (m_count == 0) return;
    const BYTE last = Pending()[m_count - 1];
    if (last == ' ') ReplacePending(m_count - 1, "=20", 3);
    if (last == '\t') ReplacePending(m_count - 1, "=09", 3);
}

bool CKVQPEncoder::BreakLongLine() {
    BYTE* pending = Pending();
    // Both escapes come before the length test, because each adds two characters and may make a
    // break necessary. A repeated call finds "=46" or "=2E" in front and changes nothing.
    if (m_escapeFrom && m_count > 4 && std::memcmp(pending, "From ", 5) == 0) ReplacePending(0, "=46", 3);
    if (m_escapeDot && m_count > 0 && pending[0] == '.') ReplacePending(0, "=2E", 3);
    if (m_count < m_lineLength) return false;

    // Just after the last blank that leaves room for the "=", else as late as
    // the line allows without splitting an escape.
    LONG at = 0;
    // With a line length of 72 the search starts at index 70: a blank there gives 71, so 71
    // characters and the "=" fill the line exactly.
    for (LONG i = m_lineLength - 2; i >= 0 && at == 0; --i) {
        if (pending[i] == ' ') at = i + 1;
    }
    if (at == 0) {
        at = m_lineLength - 1;
        // With a length of 72 the cut is at 71. An escape that starts at index 69 or 70 would be
        // split there, so the cut moves back to its "=".
        if (pending[at - 2] == '=') {
            at -= 2;
        } else if (pending[at - 1] == '=') {
            at -= 1;
        }
    }
    const char* softBreak = m_crlf ? "=\r\n" : "=\n";
    const LONG breakLength = m_crlf ? 3 : 2;
    if (m_pending.Capacity() - m_count < breakLength) return false;
    // The text after the cut stays pending behind m_pendingEnd and starts the next line once
    // EmitLine has run.
    std::memmove(pending + at + breakLength, pending + at, static_cast<size_t>(m_count - at));
    std::memcpy(pending + at, softBreak, static_cast<size_t>(breakLength));
    m_count += breakLength;
    m_pendingEnd = at + breakLength;
    return true;
}

void CKVQPEncoder::EndLineAtFeed() {
    // Comes first, as the escape adds two characters that BreakLongLine has to count.
    EscapeTrailingBlank();
    if (BreakLongLine()) {
        // The line feed ends the line after the break.
        --m_inPos;
        return;
    }
    AppendLineBreak();
    m_pendingEnd = m_count;
}

void CKVQPEncoder::FillLine(const BYTE* input, LONG length) {
    while (m_inPos < length) {
        const BYTE c = input[m_inPos++];
        if (c == '\r') continue;
        if (c == '\n') {
            EndLineAtFeed();
            return;
        }
        if (IsLiteral(c)) {
            AppendPending(reinterpret_cast<const char*>(&c), 1);
        } else {
            AppendEscape(c);
        }
        // A line of exactly m_lineLength characters goes on collecting; one more character, a line
        // feed or the end of the input breaks it.
        if (m_count > m_lineLength && BreakLongLine()) return;
    }
}

bool CKVQPEncoder::EmitLine() {
    const BYTE* pending = Pending();
    for (; m_copied < m_pendingEnd; ++m_copied) {
        // When the output is full m_copied keeps its value, so the next EmitLine goes on at the
        // byte that was refused.
        if (!Put(pending[m_copied])) return false;
    }
    std::memmove(Pending(), pending + m_pendingEnd, static_cast<size_t>(m_count - m_pendingEnd));
    m_count -= m_pendingEnd;
    m_pendingEnd = 0;
    m_copied = 0;
    return true;
}

void CKVQPEncoder::Finish() {
    // Loops because a soft break can leave a rest. Input that ended with a line feed has nothing
    // pending and gets no second break.
    while (m_count > 0) {
        if (m_finalBreak) EscapeTrailingBlank();
        if (!BreakLongLine()) {
            if (m_finalBreak) {
                AppendLineBreak();
            } else {
                // A soft break disappears in decoding, so the decoded text gains no line feed that
                // the input did not have.
                AppendPending("=", 1);
                AppendLineBreak();
            }
            m_pendingEnd = m_count;
        }
        if (!EmitLine()) return;
    }
}

LONG CKVQPEncoder::Encode(const BYTE* input, LONG length, BYTE* output, LONG capacity) {
    BeginOutput(output, capacity);
    if (!input || length < 0) length = 0;
    bool room = true;
    for (m_inPos = 0;;) {
        // A ready line goes out before the end test, so the last one is not missed, and before
        // FillLine, which would set a new m_pendingEnd.
        if (m_pendingEnd > 0 && !(room = EmitLine())) break;
        if (m_inPos >= length) break;
        FillLine(input, length);
    }
    if (room) Finish();
    m_inPos = 0;
    return EndOutput();
}

// ------------------------------------------------------------------ decode

void CKVQPEncoder::Hold(BYTE value) {
    if (m_count < m_pending.Capacity()) Pending()[m_count++] = value;
}

bool CKVQPEncoder::WriteHeld() {
    const BYTE* held = Pending();
    for (LONG i = 0; i < m_count; ++i) {
        if (!Put(held[i])) return false;
    }
    m_count = 0;
    return true;
}

// Again offers the same byte once more. It is answered only after a change to kNormal, which never
// answers it, so a byte is looked at twice at most. Each return to kNormal leaves nothing held, so
// an escape starts at index 0.
CKVQPEncoder::Step CKVQPEncoder::DecodeByte(BYTE c) {
    switch (m_state) {
    case kNormal:
        if (IsPrintable(c)) return Put(c) ? Step::Consumed : Step::Full;
        if (IsBlank(c)) {
            Hold(c);
            m_state = kBlanks;
        } else if (c == '=') {
            Hold(c);
            m_state = kEscape;
        } else if (c == '\n') {
            if (!PutLineBreak()) return Step::Full;
        } else if (c != '\r') {
            if (c >= 128) Put(c);
            m_state = kStateError;
        }
        return Step::Consumed;
    case kBlanks:
        if (IsBlank(c)) {
            // A run that would outgrow the held text is written out as it is.
            if (m_count == m_pending.Capacity() && !WriteHeld()) return Step::Full;
            Hold(c);
            return Step::Consumed;
        }
        // Blanks directly before a line feed are dropped; before another byte they were part of
        // the text and are written.
        if (c == '\n') {
            m_count = 0;
        } else if (!WriteHeld()) {
            return Step::Full;
        }
        m_state = kNormal;
        return Step::Again;
    case kEscape:
    case kSoftBreak:
        if ((m_state == kEscape && HexValue(c) >= 0) || IsBlank(c) || c == '\r') {
            // A run of blanks after "=" that fills the buffer is given up as a soft break and
            // written as plain text.
            if (m_count == m_pending.Capacity()) {
                if (!WriteHeld()) return Step::Full;
                m_state = kNormal;
                return Step::Again;
            }
            Hold(c);
            m_state = c == '\r' ? kSoftBreakCr : IsBlank(c) ? kSoftBreak : kEscapeHex;
            return Step::Consumed;
        }
        break;
    case kEscapeHex:
        if (HexValue(c) >= 0) {
            // The first digit is held at index 1, behind the "=". "=4" followed by "1" gives 4 *
            // 16 + 1 = 65, the letter A.
            const BYTE value = static_cast<BYTE>(HexValue(Pending()[1]) << 4 | HexValue(c));
            m_count = 0;
            m_state = kNormal;
            return Put(value) ? Step::Consumed : Step::Full;
        }
        if (!WriteHeld()) return Step::Full;
        m_state = kNormal;
        return Step::Again;
    default:
        break;
    }
    // After "=" (and blanks, a carriage return): a line feed makes a soft
    // line break, anything else leaves the text as it stands.
    if (c == '\n') {
        // Nothing is written, so the text before and after the soft break joins up.
        m_count = 0;
        m_state = kNormal;
        return Step::Consumed;
    }
    // For "=Z" the "=" is written here and Z is then read again as ordinary text.
    if (!WriteHeld()) return Step::Full;
    m_state = kNormal;
    return Step::Again;
}

LONG CKVQPEncoder::Decode(const BYTE* input, LONG length, BYTE* output, LONG capacity) {
    BeginOutput(output, capacity);
    if (!input || length < 0) length = 0;
    m_inPos = 0;
    while (m_inPos < length && m_state < kStateFinished) {
        const Step step = DecodeByte(input[m_inPos]);
        if (step == Step::Full) break;
        if (step == Step::Consumed) ++m_inPos;
    }
    if (m_state == kStateError) return EndOutput();
    // Held text waits for the next piece (own storage) or ends with the
    // coding (a caller's buffer).
    m_inPos = 0;
    return EndOutput();
}
