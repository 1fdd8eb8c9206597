/*
 * Carries the output side shared by the encoders. A coding call opens with BeginOutput, which
 * picks the target, writes through Put and closes with EndOutput. m_outPos is the write position
 * and runs on across calls into the own storage; m_used is brought up to it only at the close, and
 * TakeOutput relies on m_used.
 */
#include "persistence/KVEncBase.h"

#include <climits>
#include <cstring>

namespace {

// The sums are done in 64 bits because the Base64 length of a large LONG exceeds LONG_MAX.
LONG Clamped(LONGLONG n) { return n > LONG_MAX ? LONG_MAX : static_cast<LONG>(n); }

}  // namespace

// Each started group of 3 bytes takes 4 characters: 4 bytes need 8.
LONG Base64EncodedLength(LONG n) { return n <= 0 ? 0 : Clamped((static_cast<LONGLONG>(n) + 2) / 3 * 4); }

// Rounds up to whole groups, so 5 characters allow for 6 bytes.
LONG Base64DecodedLength(LONG n) { return n <= 0 ? 0 : Clamped((static_cast<LONGLONG>(n) + 3) / 4 * 3); }

CKVEncBase::CKVEncBase()
    : m_lineLength(72),
      m_crlf(false),
      m_finalBreak(false),
      m_state(0),
      m_inPos(0),
      m_outPos(0),
      m_count(0),
      m_ownOutput(false),
      m_callerOutput(nullptr),
      m_callerCapacity(0) {}

LONG CKVEncBase::TakeEncoded(BYTE* buffer, LONG capacity) { return TakeOutput(buffer, capacity); }

LONG CKVEncBase::TakeDecoded(BYTE* buffer, LONG capacity) { return TakeOutput(buffer, capacity); }

LONG CKVEncBase::TakeOutput(BYTE* buffer, LONG capacity) {
    // A null buffer is accepted when no results are waiting; the answer is then 0.
    if (!m_data || capacity < m_used || (m_used > 0 && !buffer)) return -1;
    const LONG taken = m_used;
    if (taken > 0) std::memcpy(buffer, m_data, static_cast<size_t>(taken));
    Empty();
    // Brings m_outPos back to 0, so the next output starts at the head of the storage.
    Reset();
    return taken;
}

LONG CKVEncBase::EncodeText(const wchar_t* text, LONG length, BYTE* output, LONG capacity) {
    CBuffer utf8;
    if (!text || FAILED(utf8.SetWideString(text, length, CP_UTF8))) return 0;
    // Keeps the closing zero from being coded as part of the text.
    utf8.DropTerminator();
    return Encode(utf8.Data(), utf8.Length(), output, capacity);
}

LONG CKVEncBase::DecodeText(const wchar_t* text, LONG length, BYTE* output, LONG capacity) {
    CBuffer utf8;
    if (!text || FAILED(utf8.SetWideString(text, length, CP_UTF8))) return 0;
    utf8.DropTerminator();
    return Decode(utf8.Data(), utf8.Length(), output, capacity);
}

// ------------------------------------------------------------------ output

void CKVEncBase::BeginOutput(BYTE* output, LONG capacity) {
    m_ownOutput = output == nullptr;
    m_callerOutput = output;
    m_callerCapacity = capacity > 0 ? capacity : 0;
    // A reservation that fails leaves the storage as it is: the output ends
    // where its room ends.
    if (m_ownOutput) (void)ReserveExtra(kStorageStep);
}

bool CKVEncBase::HasRoom(LONG n) {
    // Subtracting n from the capacity, not adding it to m_outPos, avoids overflow near LONG_MAX.
    if (!m_ownOutput) return m_outPos <= m_callerCapacity - n;
    while (m_outPos > m_capacity - n) {
        if (ReserveOutput(kStorageStep) < 0) return false;
    }
    return true;
}

bool CKVEncBase::Put(BYTE value) {
    if (!HasRoom(1)) return false;
    (m_ownOutput ? m_data : m_callerOutput)[m_outPos++] = value;
    return true;
}

bool CKVEncBase::PutLineBreak() { return (!m_crlf || Put('\r')) && Put('\n'); }

LONG CKVEncBase::EndOutput() {
    // Read first, since Reset below sets m_outPos to 0.
    const LONG produced = m_outPos;
    if (m_ownOutput) {
        m_used = m_outPos;
    } else if (m_state != kStateError) {
        // The caller's buffer holds the output; the own storage keeps what
        // it held, so that it never claims bytes it was not given.
        Reset();
    }
    return produced;
}

LONG CKVEncBase::ReserveOutput(LONG n) {
    // Refuses a growth whose sum would overflow.
    if (n < 0 || m_capacity > LONG_MAX - n) return -1;
    return Reserve(m_capacity + n) ? n : -1;
}

// Leaves the storage and m_used alone, so later own output overwrites from the start.
void CKVEncBase::ResetPositions() {
    m_state = 0;
    m_inPos = 0;
    m_outPos = 0;
    m_count = 0;
}
