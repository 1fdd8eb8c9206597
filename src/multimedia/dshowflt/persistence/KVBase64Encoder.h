// Base64 with the standard alphabet: a line feed (or carriage return and
// line feed) after every 72 characters, "=" padding. Decoding skips tab,
// line feed, form feed, carriage return and space, ends at "=" and stops in
// the error state at any other character outside the alphabet.
#pragma once

#include "persistence/KVEncBase.h"

class CKVBase64Encoder : public CKVEncBase {
public:
    CKVBase64Encoder();

    LONG Encode(const BYTE* input, LONG length, BYTE* output, LONG capacity) override;
    // A caller's buffer smaller than Base64DecodedLength(length) decodes
    // nothing (0).
    LONG Decode(const BYTE* input, LONG length, BYTE* output, LONG capacity) override;
    void Reset() override;

private:
    bool EncodeByte(BYTE value);
    bool PutCharacter(BYTE sextet);
    // Pads the last group.
    void Finish();
    bool DecodeValue(BYTE value);

    BYTE m_held;
};
