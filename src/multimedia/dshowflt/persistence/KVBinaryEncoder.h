// Hexadecimal: two upper-case digits a byte, high nibble first, no line
// breaks. Decoding takes digits of either case.
#pragma once

#include "persistence/KVEncBase.h"

class CKVBinaryEncoder : public CKVEncBase {
public:
    // Stops when fewer than two characters of room remain.
    LONG Encode(const BYTE* input, LONG length, BYTE* output, LONG capacity) override;
    // Pairs of digits until the pairs end, the output is full or a pair holds
    // a character that is no digit (which ends the data, giving nothing); a
    // single digit left at the end of the input gives one more byte, with 0 as
    // its low nibble.
    LONG Decode(const BYTE* input, LONG length, BYTE* output, LONG capacity) override;
    void Reset() override;
};
