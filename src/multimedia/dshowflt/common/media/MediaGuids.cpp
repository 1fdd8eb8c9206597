/*
 * Gives the GUIDs declared in its header their values, MEDIASUBTYPE_I420 excepted, so that the
 * library links against one definition of each. Subtypes named by four characters are built by a
 * macro; the other GUIDs are written out in full. All of it is constant data.
 */
#include "common/media/MediaGuids.h"

// The first character goes into the lowest byte of the first field, so the code reads in order in
// little-endian memory: 'Y', '8', '0', '0' gives 0x30303859. The other fields are the fixed tail
// that ClassifySubtypeGuid compares.
#define KV_FOURCC_SUBTYPE(a, b, c, d)                                                          \
    {                                                                                          \
        static_cast<DWORD>(a) | (static_cast<DWORD>(b) << 8) | (static_cast<DWORD>(c) << 16) | \
            (static_cast<DWORD>(d) << 24),                                                     \
            0x0000, 0x0010, {                                                                  \
            0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71                                     \
        }                                                                                      \
    }

EXTERN_C const GUID MEDIASUBTYPE_IYU1 = KV_FOURCC_SUBTYPE('I', 'Y', 'U', '1');
EXTERN_C const GUID MEDIASUBTYPE_IYU2 = KV_FOURCC_SUBTYPE('I', 'Y', 'U', '2');
EXTERN_C const GUID MEDIASUBTYPE_IY41 = KV_FOURCC_SUBTYPE('I', 'Y', '4', '1');
EXTERN_C const GUID MEDIASUBTYPE_IUYV = KV_FOURCC_SUBTYPE('I', 'U', 'Y', 'V');
EXTERN_C const GUID MEDIASUBTYPE_V210 = KV_FOURCC_SUBTYPE('V', '2', '1', '0');
// Case counts in a FOURCC: 'v' is 0x76 and 'V' is 0x56, so this GUID does not equal the one above.
EXTERN_C const GUID MEDIASUBTYPE_v210 = KV_FOURCC_SUBTYPE('v', '2', '1', '0');
EXTERN_C const GUID MEDIASUBTYPE_Y800 = KV_FOURCC_SUBTYPE('Y', '8', '0', '0');
EXTERN_C const GUID MEDIASUBTYPE_P010 = KV_FOURCC_SUBTYPE('P', '0', '1', '0');
EXTERN_C const GUID MEDIASUBTYPE_KGRY = KV_FOURCC_SUBTYPE('K', 'G', 'R', 'Y');

// {FB77E152-53B2-499C-B46B-509FC33EDFD7}
EXTERN_C const GUID MEDIATYPE_DTVCCData = {
    0xfb77e152, 0x53b2, 0x499c, {0xb4, 0x6b, 0x50, 0x9f, 0xc3, 0x3e, 0xdf, 0xd7}};
// {B88B8A89-B049-4C80-ADCF-5898985E22C1}
EXTERN_C const GUID MEDIATYPE_MSTVCaption = {
    0xb88b8a89, 0xb049, 0x4c80, {0xad, 0xcf, 0x58, 0x98, 0x98, 0x5e, 0x22, 0xc1}};

// {1EE79527-EB58-4C3A-82F5-D7DFAB96D068}
EXTERN_C const GUID MEDIATYPE_KMRT = {0x1ee79527, 0xeb58, 0x4c3a, {0x82, 0xf5, 0xd7, 0xdf, 0xab, 0x96, 0xd0, 0x68}};
// {3A65EA42-9CFD-4A09-9494-8B0FBA62D94A}
EXTERN_C const GUID MEDIASUBTYPE_UDPStream = {
    0x3a65ea42, 0x9cfd, 0x4a09, {0x94, 0x94, 0x8b, 0x0f, 0xba, 0x62, 0xd9, 0x4a}};
// {3F79710F-A9BD-4A96-99BC-B9C87EDF4164}
EXTERN_C const GUID TIME_FORMAT_ABSOLUTE_TIME = {
    0x3f79710f, 0xa9bd, 0x4a96, {0x99, 0xbc, 0xb9, 0xc8, 0x7e, 0xdf, 0x41, 0x64}};
