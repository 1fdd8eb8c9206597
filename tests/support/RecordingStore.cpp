/*
 * Runs a scripted store in which reads and writes alike first append themselves to the shared
 * recording, then take their answer from it. One common step does the recording and also decides
 * whether this call is the one to fail, so a failing call is still on record. Writes are recorded
 * but leave the scripted values alone, so a later read does not find what was written.
 */
#include "RecordingStore.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "persistence/KVHRFailedException.h"

namespace {
std::vector<BYTE> BytesOf(const void* data, size_t size) {
    const BYTE* bytes = static_cast<const BYTE*>(data);
    return data ? std::vector<BYTE>(bytes, bytes + size) : std::vector<BYTE>();
}
}  // namespace

void StoreRecording::SetNumber(const std::wstring& name, LONG value) { values[name] = BytesOf(&value, sizeof(value)); }

void StoreRecording::SetByte(const std::wstring& name, BYTE value) { values[name] = BytesOf(&value, sizeof(value)); }

void StoreRecording::SetString(const std::wstring& name, const std::wstring& text) {
    // The terminator is stored too, since a string read hands back exactly the stored bytes: two
    // characters make three units.
    values[name] = BytesOf(text.c_str(), (text.size() + 1) * sizeof(wchar_t));
}

std::vector<std::wstring> StoreRecording::Names() const {
    std::vector<std::wstring> names;
    for (const RecordedCall& call : calls) names.push_back(call.name);
    return names;
}

HRESULT RecordingStore::Record(bool write, const void* data, ULONG size, const wchar_t* name, PersistValueKind kind,
                               VARTYPE vt) {
    RecordedCall call{write, name ? name : L"", kind, size, vt, {}};
    if (write) {
        // A string is measured up to its terminator; the size given is recorded but does not limit
        // the copy.
        const size_t bytes = kind == PERSIST_STRING && data
                                 ? (std::wcslen(static_cast<const wchar_t*>(data)) + 1) * sizeof(wchar_t)
                                 : size;
        call.bytes = BytesOf(data, bytes);
    }
    m_recording->calls.push_back(call);
    // The call is already in the list, so its 0-based index is the size minus one: 0 fails the
    // first call, and -1 matches none.
    if (static_cast<int>(m_recording->calls.size()) - 1 != m_recording->failingCall) return S_OK;
    if (m_recording->throwFailure) throw CKVHRFailedException(m_recording->failure);
    return m_recording->failure;
}

HRESULT RecordingStore::Read(void* data, ULONG size, const wchar_t* name, PersistValueKind kind, VARTYPE vt) {
    HRESULT hr = Record(false, nullptr, size, name, kind, vt);
    if (FAILED(hr)) return hr;
    const auto found = m_recording->values.find(name ? name : L"");
    if (found == m_recording->values.end()) return m_recording->missing;
    const std::vector<BYTE>& bytes = found->second;
    // Strings come with their own length, values with the caller's.
    const size_t count = kind == PERSIST_STRING ? bytes.size() : std::min<size_t>(bytes.size(), size);
    if (kind == PERSIST_STRING && count > kPersistStringUnits * sizeof(wchar_t)) return E_FAIL;
    if (count) std::memcpy(data, bytes.data(), count);
    return m_recording->success;
}

HRESULT RecordingStore::Write(const void* data, ULONG size, const wchar_t* name, PersistValueKind kind, VARTYPE vt) {
    const HRESULT hr = Record(true, data, size, name, kind, vt);
    return FAILED(hr) ? hr : m_recording->success;
}
