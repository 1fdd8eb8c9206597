// A settings store that records every call of a pass and answers from a
// script: the values that reads find by name, the result of every call, a
// call that fails (or throws). Its record outlives it, so that a test can
// tell when the store was deleted.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "persistence/IKVPersistence.h"
#include "persistence/RefCountImpl.h"

struct RecordedCall {
    bool write;
    std::wstring name;
    PersistValueKind kind;
    ULONG size;
    VARTYPE vt;
    // What a write was given (a string with its terminator).
    std::vector<BYTE> bytes;
};

struct StoreRecording {
    // What the store answers.
    std::map<std::wstring, std::vector<BYTE>> values;  // found by reads
    HRESULT missing = E_FAIL;                          // a read of a name it lacks
    HRESULT success = S_OK;                            // every other call
    int failingCall = -1;                              // 0-based, the version value included
    HRESULT failure = E_FAIL;
    bool throwFailure = false;  // throw the failure instead

    // What it saw.
    std::vector<RecordedCall> calls;
    bool deleted = false;

    void SetNumber(const std::wstring& name, LONG value);
    void SetByte(const std::wstring& name, BYTE value);
    void SetString(const std::wstring& name, const std::wstring& text);
    std::vector<std::wstring> Names() const;
};

class RecordingStore : public CRefCountImpl<IKVPersistence> {
public:
    explicit RecordingStore(StoreRecording* recording) : m_recording(recording) {}
    ~RecordingStore() override { m_recording->deleted = true; }

    HRESULT Read(void* data, ULONG size, const wchar_t* name, PersistValueKind kind, VARTYPE vt) override;
    HRESULT Write(const void* data, ULONG size, const wchar_t* name, PersistValueKind kind, VARTYPE vt) override;

private:
    // Records the call; the scripted failure when it is this call's turn.
    HRESULT Record(bool write, const void* data, ULONG size, const wchar_t* name, PersistValueKind kind, VARTYPE vt);

    StoreRecording* m_recording;
};
