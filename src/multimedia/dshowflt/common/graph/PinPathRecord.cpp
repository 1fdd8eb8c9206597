/*
 * Gives back the references that path records hold and empties the records, so that a second
 * release does nothing.
 */
#include "common/graph/PinPathRecord.h"

namespace {

template <class T>
void ReleaseHeld(T** pointer, BYTE* references) {
    if (*pointer) {
        // A count of 0 marks a borrowed pointer, such as the caller's pin in a chain's first
        // record: it is cleared without a Release.
        for (BYTE i = 0; i < *references; ++i) (*pointer)->Release();
    }
    *pointer = nullptr;
    *references = 0;
}

}  // namespace

void ReleasePinPathRecords(PinPathRecord* records, ULONG count) {
    if (!records) return;
    for (ULONG i = 0; i < count; ++i) {
        PinPathRecord& record = records[i];
        ReleaseHeld(&record.pin, &record.pinReferences);
        ReleaseHeld(&record.filter, &record.filterReferences);
        ReleaseHeld(&record.connectedPin, &record.connectedPinReferences);
        ReleaseHeld(&record.connectedFilter, &record.connectedFilterReferences);
    }
}
