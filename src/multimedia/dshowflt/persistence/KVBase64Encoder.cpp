/*
 * Codes Base64 one byte at a time, so that a text may be decoded in pieces. The base's m_state
 * holds the place within the current group (0-2 when encoding, 0-3 when decoding) and m_held the
 * byte or value before, whose low bits are still owed to the output. Both last from call to call
 * while the own storage is used. Output goes through the base's Put, and a full buffer ends the
 * loop.
 */
#include "persistence/KVBase64Encoder.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// What each input byte means to the decoder: a value 0-63 or one of these.
constexpr BYTE kSkipped = 0x40;
constexpr BYTE kPadding = 0x41;
constexpr BYTE kInvalid = 0x42;

// Filled in order: everything invalid, then the 64 letters of the alphabet ('A' gives 0, '/' gives
// 63), then the blanks and '='. The marks lie above 63, so they cannot be taken for values.
struct DecodeTable {
    BYTE entries[256];
    constexpr DecodeTable() : entries() {
        for (int i = 0; i < 256; ++i) entries[i] = kInvalid;
        for (int i = 0; i < 64; ++i) entries[static_cast<BYTE>(kAlphabet[i])] = static_cast<BYTE>(i);
        entries[static_cast<BYTE>('\t')] = kSkipped;
        entries[static_cast<BYTE>('\n')] = kSkipped;
        entries[static_cast<BYTE>('\f')] = kSkipped;
        entries[static_cast<BYTE>('\r')] = kSkipped;
        entries[static_cast<BYTE>(' ')] = kSkipped;
        entries[static_cast<BYTE>('=')] = kPadding;
    }
};
constexpr DecodeTable kDecodeTable;

}  // namespace

CKVBase64Encoder::CKVBase64Encoder() : m_held(0) {}

void CKVBase64Encoder::Reset() {
    ResetPositions();
    m_held = 0;
}

// ------------------------------------------------------------------ encode

LONG CKVBase64Encoder::Encode(const BYTE* input, LONG length, BYTE* output, LONG capacity) {
    BeginOutput(output, capacity);
    bool room = true;
    if (input) {
        for (m_inPos = 0; room && m_inPos < length; ++m_inPos) room = EncodeByte(input[m_inPos]);
    }
    // Padding is left out when the output is already full.
    if (room) Finish();
    m_inPos = 0;
    return EndOutput();
}

// The mask lets a caller pass a whole byte. Only characters written here count toward the line;
// '=' does not.
bool CKVBase64Encoder::PutCharacter(BYTE sextet) {
    if (!Put(static_cast<BYTE>(kAlphabet[sextet & 63]))) return false;
    ++m_count;
    return true;
}

// For "Man" (4D 61 6E) the values are 19, 22, 5 and 46, giving "TWFu".
bool CKVBase64Encoder::EncodeByte(BYTE value) {
    const BYTE held = m_held;
    m_held = value;
    switch (m_state) {
    case 0:
        m_state = 1;
        return PutCharacter(static_cast<BYTE>(value >> 2));
    case 1:
        m_state = 2;
        return PutCharacter(static_cast<BYTE>((held & 3) << 4 | value >> 4));
    default:
        // The third byte completes the group: its last two characters.
        m_state = 0;
        if (!PutCharacter(static_cast<BYTE>((held & 15) << 2 | value >> 6)) || !PutCharacter(value)) return false;
        // Lines break only between groups: 72 characters are 18 groups, or 54 input bytes.
        if (m_count < m_lineLength) return true;
        m_count = 0;
        return PutLineBreak();
    }
}

// One byte left over, 4D, ends as "TQ=="; two, 4D 61, end as "TWE=".
void CKVBase64Encoder::Finish() {
    bool room = true;
    if (m_state == 1) {
        room = PutCharacter(static_cast<BYTE>((m_held & 3) << 4)) && Put('=') && Put('=');
    } else if (m_state == 2) {
        room = PutCharacter(static_cast<BYTE>((m_held & 15) << 2)) && Put('=');
    }
    const bool groupLeft = m_state != 0;
    // m_count is 0 just after a line break, so m_finalBreak does not add a second one.
    if (room && m_count > 0 && ((groupLeft && m_count >= m_lineLength) || m_finalBreak)) PutLineBreak();
    m_state = kStateFinished;
}

// ------------------------------------------------------------------ decode

LONG CKVBase64Encoder::Decode(const BYTE* input, LONG length, BYTE* output, LONG capacity) {
    if (!input || length < 0) length = 0;
    // Only a caller's buffer has a size to be checked first; the own storage
    // grows as the bytes come.
    if (output && capacity < Base64DecodedLength(length)) return 0;
    BeginOutput(output, capacity);
    // A text that has ended or failed in an earlier piece gives nothing more until Reset.
    for (m_inPos = 0; m_inPos < length && m_state < kStateFinished; ++m_inPos) {
        const BYTE meaning = kDecodeTable.entries[input[m_inPos]];
        if (meaning == kSkipped) continue;
        if (meaning == kPadding) {
            m_state = kStateFinished;
        } else if (meaning == kInvalid) {
            // The input position stays at the refused character.
            m_state = kStateError;
            // In the error state EndOutput does not reset, so DecodeFailed can still be asked
            // afterwards.
            return EndOutput();
        } else if (!DecodeValue(meaning)) {
            break;
        }
    }
    m_inPos = 0;
    return EndOutput();
}

// The first value of a group gives no byte; each later one completes one. The casts drop the bits
// already used: 22 then 5 gives 22 << 4 | 5 >> 2 = 353, kept as 97 (61 hex).
bool CKVBase64Encoder::DecodeValue(BYTE value) {
    const BYTE held = m_held;
    m_held = value;
    switch (m_state) {
    case 0:
        m_state = 1;
        return true;
    case 1:
        m_state = 2;
        return Put(static_cast<BYTE>(held << 2 | value >> 4));
    case 2:
        m_state = 3;
        return Put(static_cast<BYTE>(held << 4 | value >> 2));
    default:
        m_state = 0;
        return Put(static_cast<BYTE>(held << 6 | value));
    }
}
