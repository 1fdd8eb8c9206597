// AM_MEDIA_TYPE with ownership of its format block and interface.
#pragma once

#include <windows.h>
#include <strmif.h>

class CMediaType : public AM_MEDIA_TYPE {
public:
    CMediaType();
    explicit CMediaType(const GUID* majorType);
    CMediaType(const AM_MEDIA_TYPE& other);
    CMediaType(const CMediaType& other);
    ~CMediaType();

    // A copy whose block cannot be allocated leaves this type empty.
    CMediaType& operator=(const AM_MEDIA_TYPE& other);
    CMediaType& operator=(const CMediaType& other);

    // Video types that describe the same picture in different blocks match;
    // defined by the common library (common/MediaTypeMatching.cpp), beside
    // its video format helpers.
    BOOL operator==(const CMediaType& other) const;
    BOOL operator!=(const CMediaType& other) const;
    BOOL MatchesPartial(const CMediaType* partial) const;

    HRESULT Set(const AM_MEDIA_TYPE& other);
    BOOL IsValid() const;
    BOOL IsPartiallySpecified() const;

    const GUID* Type() const { return &majortype; }
    const GUID* Subtype() const { return &subtype; }
    const GUID* FormatType() const { return &formattype; }
    BYTE* Format() const { return pbFormat; }
    ULONG FormatLength() const { return cbFormat; }
    ULONG GetSampleSize() const { return IsFixedSize() ? lSampleSize : 0; }
    BOOL IsFixedSize() const { return bFixedSizeSamples; }
    BOOL IsTemporalCompressed() const { return bTemporalCompression; }

    void SetType(const GUID* type) { majortype = *type; }
    void SetSubtype(const GUID* type) { subtype = *type; }
    void SetFormatType(const GUID* type) { formattype = *type; }
    void SetSampleSize(ULONG size);
    void SetVariableSize() { bFixedSizeSamples = FALSE; }
    void SetTemporalCompression(BOOL compressed) { bTemporalCompression = compressed; }

    // A new, uninitialised block; one of the same length is kept as it is.
    BYTE* AllocFormatBuffer(ULONG length);
    // A block of the new length that keeps the first bytes of the old one.
    BYTE* ReallocFormatBuffer(ULONG length);
    BOOL SetFormat(const BYTE* format, ULONG length);
    void ResetFormatBuffer();
    void InitMediaType();
};

void WINAPI FreeMediaType(AM_MEDIA_TYPE& type);
void WINAPI DeleteMediaType(AM_MEDIA_TYPE* type);
AM_MEDIA_TYPE* WINAPI CreateMediaType(const AM_MEDIA_TYPE* source);
HRESULT WINAPI CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);
