#include "dshowbase/BasePropertyPage.h"

#include <cstring>
#include <vector>

#include "dshowbase/ClassFactory.h"

namespace {

// Reads a dialog template resource as far as its font, bounded by the
// resource's size.
class TemplateReader {
public:
    TemplateReader(const BYTE* data, DWORD size) : m_p(data), m_end(data + size) {}

    bool ok() const { return m_ok; }
    const BYTE* position() const { return m_p; }

    WORD Word() {
        WORD w = 0;
        Take(&w, sizeof(w));
        return w;
    }
    DWORD Dword() {
        DWORD d = 0;
        Take(&d, sizeof(d));
        return d;
    }
    // A menu or class field: none, an ordinal, or a string.
    void SkipNameOrOrdinal() {
        WORD first = Word();
        if (first == 0x0000) return;
        if (first == 0xFFFF) {
            Word();
            return;
        }
        SkipStringRest();
    }
    void SkipString() {
        if (Word() != 0) SkipStringRest();
    }

private:
    void SkipStringRest() {
        while (m_ok && Word() != 0) {
        }
    }
    void Take(void* out, size_t bytes) {
        if (!m_ok || static_cast<size_t>(m_end - m_p) < bytes) {
            m_ok = false;
            return;
        }
        std::memcpy(out, m_p, bytes);
        m_p += bytes;
    }

    const BYTE* m_p;
    const BYTE* m_end;
    bool m_ok = true;
};

void PutDword(std::vector<WORD>* out, DWORD value) {
    out->push_back(LOWORD(value));
    out->push_back(HIWORD(value));
}

INT_PTR CALLBACK MeasuringDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// The client size in pixels of a dialog made from the resource. Dialog units
// depend on the template's font as the system resolves it, so the size is
// taken from a dialog with the same font and size but no controls (the
// page's own controls may need classes nobody has registered yet, and its
// dialog procedure must not see a dialog that never becomes the page).
HRESULT DialogSizeInPixels(HINSTANCE instance, int dialogId, SIZE* size) {
    HRSRC info = FindResourceW(instance, MAKEINTRESOURCEW(dialogId), RT_DIALOG);
    if (!info) return HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND);
    HGLOBAL loaded = LoadResource(instance, info);
    const BYTE* data = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    if (!data) return HRESULT_FROM_WIN32(ERROR_RESOURCE_DATA_NOT_FOUND);

    TemplateReader reader(data, SizeofResource(instance, info));
    const WORD version = reader.Word();
    const WORD signature = reader.Word();
    const bool extended = version == 1 && signature == 0xFFFF;
    DWORD style = 0;
    if (extended) {
        reader.Dword();  // help id
        reader.Dword();  // extended style
        style = reader.Dword();
    } else {
        style = MAKELONG(version, signature);
        reader.Dword();  // extended style
    }
    reader.Word();  // number of controls
    reader.Word();  // x
    reader.Word();  // y
    const WORD cx = reader.Word();
    const WORD cy = reader.Word();
    reader.SkipNameOrOrdinal();  // menu
    reader.SkipNameOrOrdinal();  // class
    reader.SkipString();         // caption
    const BYTE* fontStart = reader.position();
    if (style & DS_SETFONT) {
        reader.Word();  // point size
        if (extended) {
            reader.Word();  // weight
            reader.Word();  // italic and character set
        }
        reader.SkipString();  // face name
    }
    if (!reader.ok()) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    const BYTE* fontEnd = reader.position();

    // A hidden top-level copy, so that it needs no parent.
    const DWORD measuringStyle = WS_POPUP | (style & (DS_SETFONT | DS_FIXEDSYS));
    std::vector<WORD> copy;
    if (extended) {
        copy.push_back(1);
        copy.push_back(0xFFFF);
        PutDword(&copy, 0);  // help id
        PutDword(&copy, 0);  // extended style
        PutDword(&copy, measuringStyle);
    } else {
        PutDword(&copy, measuringStyle);
        PutDword(&copy, 0);  // extended style
    }
    copy.insert(copy.end(), {0 /* controls */, 0, 0, cx, cy, 0 /* menu */, 0 /* class */, 0 /* caption */});
    const size_t fontWords = static_cast<size_t>(fontEnd - fontStart) / sizeof(WORD);
    const size_t fontAt = copy.size();
    copy.resize(fontAt + fontWords);
    std::memcpy(copy.data() + fontAt, fontStart, fontWords * sizeof(WORD));

    HWND dialog = CreateDialogIndirectParamW(instance, reinterpret_cast<LPCDLGTEMPLATEW>(copy.data()), nullptr,
                                             MeasuringDialogProc, 0);
    if (!dialog) return HRESULT_FROM_WIN32(GetLastError() ? GetLastError() : ERROR_CANNOT_MAKE);
    RECT rect = {0, 0, cx, cy};
    const BOOL mapped = MapDialogRect(dialog, &rect);
    DestroyWindow(dialog);
    if (!mapped) return E_FAIL;
    size->cx = rect.right - rect.left;
    size->cy = rect.bottom - rect.top;
    return S_OK;
}

}  // namespace

CBasePropertyPage::CBasePropertyPage(const wchar_t* name, IUnknown* outer, int dialogId, int titleId)
    : CUnknown(name, outer),
      m_hwnd(nullptr),
      m_Dlg(nullptr),
      m_pPageSite(nullptr),
      m_bDirty(FALSE),
      m_DialogId(dialogId),
      m_TitleId(titleId),
      m_bObjectSet(FALSE) {}

CBasePropertyPage::~CBasePropertyPage() {
    // Deleted directly rather than by the last release: the dialog must not
    // keep routing messages to freed memory.
    if (m_hwnd) {
        SetWindowLongPtrW(m_hwnd, DWLP_USER, 0);
        DestroyWindow(m_hwnd);
    }
    if (m_pPageSite) m_pPageSite->Release();
}

STDMETHODIMP CBasePropertyPage::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IPropertyPage)) return GetInterface(static_cast<IPropertyPage*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) CBasePropertyPage::NonDelegatingRelease() {
    const LONG ref = InterlockedDecrement(&m_cRef);
    if (ref != 0) return static_cast<ULONG>(ref);
    // The hooks below may hand out and release the page's own interfaces;
    // that must not bring the count to zero a second time.
    m_cRef = 1;
    if (m_hwnd) Deactivate();
    SetPageSite(nullptr);
    SetObjects(0, nullptr);
    delete this;
    return 0;
}

STDMETHODIMP CBasePropertyPage::SetPageSite(IPropertyPageSite* site) {
    if (site) {
        if (m_pPageSite) return E_UNEXPECTED;
        m_pPageSite = site;
        m_pPageSite->AddRef();
        return S_OK;
    }
    if (m_pPageSite) {
        IPropertyPageSite* old = m_pPageSite;
        m_pPageSite = nullptr;
        old->Release();
    }
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::SetObjects(ULONG count, IUnknown** objects) {
    if (count > 1) return E_UNEXPECTED;
    if (count == 1 && (!objects || !objects[0])) return E_POINTER;

    HRESULT hr = S_OK;
    if (m_bObjectSet) {
        m_bObjectSet = FALSE;
        // Edits made for the object that leaves are not applied to another.
        m_bDirty = FALSE;
        hr = OnDisconnect();
    }
    if (count == 0) return hr;

    hr = OnConnect(objects[0]);
    m_bObjectSet = SUCCEEDED(hr);
    return hr;
}

STDMETHODIMP CBasePropertyPage::GetPageInfo(PROPPAGEINFO* info) {
    if (!info) return E_POINTER;

    SIZE size = {};
    HRESULT hr = DialogSizeInPixels(g_hInst, m_DialogId, &size);
    if (FAILED(hr)) return hr;

    // A length-0 buffer makes LoadString hand out the resource text itself.
    const wchar_t* text = nullptr;
    int length = LoadStringW(g_hInst, static_cast<UINT>(m_TitleId), reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || !text) length = 0;
    auto* title = static_cast<LPOLESTR>(CoTaskMemAlloc((static_cast<size_t>(length) + 1) * sizeof(OLECHAR)));
    if (!title) return E_OUTOFMEMORY;
    if (length) std::memcpy(title, text, static_cast<size_t>(length) * sizeof(OLECHAR));
    title[length] = L'\0';

    info->cb = sizeof(PROPPAGEINFO);
    info->pszTitle = title;
    info->size = size;
    info->pszDocString = nullptr;
    info->pszHelpFile = nullptr;
    info->dwHelpContext = 0;
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::Activate(HWND parent, LPCRECT rect, BOOL /*modal*/) {
    if (!rect) return E_POINTER;
    if (m_hwnd) return E_UNEXPECTED;

    HWND dialog =
        CreateDialogParamW(g_hInst, MAKEINTRESOURCEW(m_DialogId), parent, DialogProc, reinterpret_cast<LPARAM>(this));
    if (!dialog) {
        const DWORD error = GetLastError();
        m_Dlg = nullptr;
        return error ? HRESULT_FROM_WIN32(error) : E_OUTOFMEMORY;
    }
    m_hwnd = dialog;

    // Lets the frame's dialog manager tab into the page's controls.
    SetWindowLongPtrW(m_hwnd, GWL_EXSTYLE, GetWindowLongPtrW(m_hwnd, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);

    HRESULT hr = OnActivate();
    if (FAILED(hr)) {
        DestroyWindow(m_hwnd);
        m_hwnd = nullptr;
        m_Dlg = nullptr;
        return hr;
    }
    Move(rect);
    Show(SW_SHOWNORMAL);
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::Deactivate() {
    if (!m_hwnd) return E_UNEXPECTED;
    // Pages read their controls here, so the dialog must still be alive.
    OnDeactivate();
    DestroyWindow(m_hwnd);
    m_hwnd = nullptr;
    m_Dlg = nullptr;
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::Show(UINT cmdShow) {
    if (!m_hwnd) return E_UNEXPECTED;
    if (cmdShow != SW_SHOW && cmdShow != SW_SHOWNORMAL && cmdShow != SW_HIDE) return E_INVALIDARG;
    ShowWindow(m_hwnd, static_cast<int>(cmdShow));
    InvalidateRect(m_hwnd, nullptr, TRUE);
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::Move(LPCRECT rect) {
    if (!rect) return E_POINTER;
    if (!m_hwnd) return E_UNEXPECTED;
    MoveWindow(m_hwnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::IsPageDirty() { return m_bDirty ? S_OK : S_FALSE; }

STDMETHODIMP CBasePropertyPage::Apply() {
    if (!m_bObjectSet) return E_UNEXPECTED;
    if (!m_bDirty) return S_OK;
    HRESULT hr = OnApplyChanges();
    if (SUCCEEDED(hr)) m_bDirty = FALSE;
    return hr;
}

STDMETHODIMP CBasePropertyPage::Help(LPCOLESTR /*helpDir*/) { return E_NOTIMPL; }

STDMETHODIMP CBasePropertyPage::TranslateAccelerator(MSG* /*msg*/) { return E_NOTIMPL; }

HRESULT CBasePropertyPage::OnConnect(IUnknown* /*object*/) { return S_OK; }
HRESULT CBasePropertyPage::OnDisconnect() { return S_OK; }
HRESULT CBasePropertyPage::OnActivate() { return S_OK; }
HRESULT CBasePropertyPage::OnDeactivate() { return S_OK; }
HRESULT CBasePropertyPage::OnApplyChanges() { return S_OK; }

INT_PTR CBasePropertyPage::OnReceiveMessage(HWND /*hwnd*/, UINT /*msg*/, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    return FALSE;
}

void CBasePropertyPage::SetDirty() {
    m_bDirty = TRUE;
    if (m_pPageSite) m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

INT_PTR CALLBACK CBasePropertyPage::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        auto* page = reinterpret_cast<CBasePropertyPage*>(lParam);
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        if (page) page->m_Dlg = hwnd;
        return TRUE;
    }
    // Messages before WM_INITDIALOG (WM_SETFONT among them) have no page yet.
    auto* page = reinterpret_cast<CBasePropertyPage*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (!page) return FALSE;
    const INT_PTR result = page->OnReceiveMessage(hwnd, msg, wParam, lParam);
    if (msg == WM_NCDESTROY) SetWindowLongPtrW(hwnd, DWLP_USER, 0);
    return result;
}
