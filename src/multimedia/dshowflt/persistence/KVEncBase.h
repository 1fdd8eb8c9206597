// The base of the streaming text encoders (Base64, quoted-printable,
// hexadecimal): a growable buffer that can hold the encoder's own output,
// and a small state machine, so that input and output may come in pieces.
//
// Every call writes either into the caller's buffer or, given none, into the
// encoder's own storage. A caller's buffer is filled at most to its capacity
// (the output is cut there, without error) and the call is a complete coding:
// the encoder is reset at its end. The own storage grows in steps of
// kStorageStep bytes and keeps the results of the calls until TakeEncoded or
// TakeDecoded hands them out. No operation writes past a capacity that it was
// given or reserved.
#pragma once

#include <windows.h>

#include "common/Buffer.h"

// The length of the Base64 text of n bytes, without line breaks.
LONG Base64EncodedLength(LONG n);
// The most bytes that n Base64 characters can decode to.
LONG Base64DecodedLength(LONG n);

class CKVEncBase : public CBuffer {
public:
    static constexpr LONG kStorageStep = 1240;

    CKVEncBase();
    ~CKVEncBase() override = default;

    // The characters produced: for Base64 and quoted-printable since the last
    // Reset (with a caller's buffer: by this call), for hexadecimal by this
    // call. A Base64 or quoted-printable encoding ends with its last group or
    // line, so a second Encode into the own storage wants TakeEncoded or
    // Reset first.
    virtual LONG Encode(const BYTE* input, LONG length, BYTE* output, LONG capacity) = 0;
    // The bytes produced, counted likewise; Decode may be called on the
    // pieces of one text.
    virtual LONG Decode(const BYTE* input, LONG length, BYTE* output, LONG capacity) = 0;
    // The results waiting in the own storage, copied to the buffer; the
    // storage is emptied and the encoder reset. -1, with nothing copied, when
    // there is no own storage or the capacity is smaller than the results.
    virtual LONG TakeEncoded(BYTE* buffer, LONG capacity);
    virtual LONG TakeDecoded(BYTE* buffer, LONG capacity);
    virtual void Reset() = 0;

    // A UTF-16 text coded as its UTF-8 bytes; a negative length takes the
    // text up to its terminator. 0 when the text cannot be converted.
    LONG EncodeText(const wchar_t* text, LONG length, BYTE* output, LONG capacity);
    LONG DecodeText(const wchar_t* text, LONG length, BYTE* output, LONG capacity);

    // The last Decode stopped at a character that the code does not allow;
    // the encoder stays so until Reset.
    bool DecodeFailed() const { return m_state == kStateError; }

protected:
    static constexpr LONG kStateFinished = 8;
    static constexpr LONG kStateError = 9;

    // Opens a call's output: the caller's buffer, or the own storage with
    // kStorageStep bytes reserved beyond its results.
    void BeginOutput(BYTE* output, LONG capacity);
    // Room for n more bytes; the own storage grows for them when it can.
    bool HasRoom(LONG n);
    bool Put(BYTE value);
    // A line feed, after a carriage return when m_crlf is set.
    bool PutLineBreak();
    // Closes a call's output and answers the bytes produced since Reset. The
    // own storage keeps them; a caller's buffer ends the coding (Reset)
    // unless the call ends in the error state, which the caller may ask for.
    LONG EndOutput();
    // n more bytes of own storage; n, or -1 when they cannot be had.
    LONG ReserveOutput(LONG n);
    // State, positions and line count back to their start.
    void ResetPositions();

    LONG m_lineLength;
    bool m_crlf;
    bool m_finalBreak;
    LONG m_state;
    LONG m_inPos;
    LONG m_outPos;
    LONG m_count;

private:
    LONG TakeOutput(BYTE* buffer, LONG capacity);

    bool m_ownOutput;
    BYTE* m_callerOutput;
    LONG m_callerCapacity;
};
