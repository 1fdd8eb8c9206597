/*
 * Turns bytes into digit pairs and back, keeping no half pair between calls. Output into the own
 * storage is appended after earlier results, so both directions count from the position where the
 * call began.
 */
#include "persistence/KVBinaryEncoder.h"

namespace {

const char kDigits[] = "0123456789ABCDEF";

int DigitValue(BYTE c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

void CKVBinaryEncoder::Reset() { ResetPositions(); }

LONG CKVBinaryEncoder::Encode(const BYTE* input, LONG length, BYTE* output, LONG capacity) {
    BeginOutput(output, capacity);
    const LONG start = m_outPos;
    if (input) {
        // Room for both digits is checked first, so a pair is never split.
        for (m_inPos = 0; m_inPos < length && HasRoom(2); ++m_inPos) {
            Put(static_cast<BYTE>(kDigits[input[m_inPos] >> 4]));
            Put(static_cast<BYTE>(kDigits[input[m_inPos] & 15]));
        }
    }
    m_inPos = 0;
    // Taken before EndOutput, which may reset m_outPos to 0.
    const LONG produced = m_outPos - start;
    EndOutput();
    return produced;
}

LONG CKVBinaryEncoder::Decode(const BYTE* input, LONG length, BYTE* output, LONG capacity) {
    BeginOutput(output, capacity);
    const LONG start = m_outPos;
    if (!input || length < 0) length = 0;
    bool going = true;
    for (m_inPos = 0; going && m_inPos + 1 < length; m_inPos += 2) {
        const int high = DigitValue(input[m_inPos]);
        const int low = DigitValue(input[m_inPos + 1]);
        going = high >= 0 && low >= 0 && Put(static_cast<BYTE>(high << 4 | low));
    }
    // "4D5" gives 4D and then 50. After a bad pair or full output, going is false and the last
    // digit is ignored.
    if (going && m_inPos + 1 == length) {
        const int high = DigitValue(input[m_inPos]);
        if (high >= 0) Put(static_cast<BYTE>(high << 4));
    }
    m_inPos = 0;
    const LONG produced = m_outPos - start;
    EndOutput();
    return produced;
}
