// Quoted-printable: letters, digits, space and most punctuation as they
// are, every other byte as "=" and two upper-case hex digits; a line feed
// ends a line (a carriage return is dropped), lines longer than 72
// characters are broken by a soft line break ("=" and a line break), blanks
// before a line break are escaped, and the text ends with a line break.
#pragma once

#include "persistence/KVEncBase.h"

class CKVQPEncoder : public CKVEncBase {
public:
    CKVQPEncoder();

    LONG Encode(const BYTE* input, LONG length, BYTE* output, LONG capacity) override;
    // Escapes and soft line breaks undone, blanks before a line break
    // dropped; a control character other than tab, carriage return and line
    // feed, or a byte of 128 or more (which is copied first), stops decoding
    // in the error state.
    LONG Decode(const BYTE* input, LONG length, BYTE* output, LONG capacity) override;
    void Reset() override;

protected:
    // Escapes of a line beginning with "From " and of one beginning with a
    // full stop, for mail; off unless a derived encoder sets them.
    bool m_escapeFrom;
    bool m_escapeDot;

private:
    // Encoding: the pending line, its end when it is ready and how much of
    // it has been written. Decoding: the text held back while it is not yet
    // known what it means (blanks, an escape).
    static constexpr LONG kPendingBytes = 100;

    void FillLine(const BYTE* input, LONG length);
    // Ends the pending line at a line feed of the input.
    void EndLineAtFeed();
    // Breaks a pending line of m_lineLength characters or more with a soft
    // line break; true when it did, and the line up to the break is ready.
    bool BreakLongLine();
    // Writes the ready line; false when the output is full.
    bool EmitLine();
    void Finish();

    BYTE* Pending() { return m_pending.Data(); }
    void AppendPending(const char* text, LONG n);
    void AppendEscape(BYTE value);
    // Replaces the pending byte at `at` by the text.
    void ReplacePending(LONG at, const char* text, LONG n);
    void AppendLineBreak();
    void EscapeTrailingBlank();

    enum class Step { Consumed, Again, Full };
    Step DecodeByte(BYTE value);
    void Hold(BYTE value);
    // Writes what is held as it stands; false when the output is full.
    bool WriteHeld();

    LONG m_pendingEnd;
    LONG m_copied;
    CBuffer m_pending;
};
