// CKVFrmKeep, the last error: the last toolkit result and its text, for the automation interface and the boxes.
#include <cwchar>

#include "filter/KVFrmKeep.h"
#include "filter/ToolkitErrorTexts.h"

void CKVFrmKeep::SetLastErrorCode(int code) {
    CAutoLock lock(&m_errorLock);
    m_lastErrorCode = code;
}

void CKVFrmKeep::UpdateLastErrorText() {
    CAutoLock lock(&m_errorLock);
    const int code = m_lastErrorCode;
    const size_t room = sizeof(m_lastErrorText) / sizeof(m_lastErrorText[0]);
    if (code >= 1) {
        wcscpy(m_lastErrorText, L"SUCCESS");
        return;
    }
    const wchar_t* text = ToolkitErrorText(code);
    if (text && text[0] != L'\0') {
        swprintf(m_lastErrorText, room, L"KOVA Error: %ls", text);
    } else {
        swprintf(m_lastErrorText, room, L"KOVA Error: Internal Error %d - call KOVA", code);
    }
}

BSTR CKVFrmKeep::CopyLastErrorText() {
    CAutoLock lock(&m_errorLock);
    return SysAllocString(m_lastErrorText);
}
