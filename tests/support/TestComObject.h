// The COM objects of the tests: IUnknown and the interfaces listed, found by
// QueryInterface through __uuidof, and a count of the references held on
// the object. The test's own reference counts as one.
//
//   class Probe : public TestComObject<IKVFrmKeepUserCallback> { ... };
//   Probe probe;                   // the test's: the last Release never deletes it
//   probe.References()             // 1 again once everyone has let go
//
// An object made with `new` for COM references alone passes
// ComLifetime::References: its last Release deletes it.
#pragma once

#include <windows.h>
#include <unknwn.h>

enum class ComLifetime { Test, References };

template <class First, class... Rest>
class TestComObject : public First, public Rest... {
public:
    explicit TestComObject(ComLifetime lifetime = ComLifetime::Test) : m_lifetime(lifetime) {}
    virtual ~TestComObject() = default;
    TestComObject(const TestComObject&) = delete;
    TestComObject& operator=(const TestComObject&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = IsEqualIID(riid, IID_IUnknown) ? Identity() : Find<First, Rest...>(riid);
        if (!*ppv) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_references)); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG left = InterlockedDecrement(&m_references);
        if (left == 0 && m_lifetime == ComLifetime::References) {
            // What its destructor releases must not bring the count to zero again.
            m_references = 1;
            delete this;
        }
        return static_cast<ULONG>(left);
    }

    LONG References() const { return m_references; }
    IUnknown* Identity() { return static_cast<First*>(this); }

protected:
    // Whether QueryInterface answers this interface of the list: an object
    // that offers one only sometimes says so here.
    virtual bool Answers(REFIID /*riid*/) const { return true; }

private:
    template <class Interface, class... Others>
    void* Find(REFIID riid) {
        if (IsEqualIID(riid, __uuidof(Interface)) && Answers(riid)) return static_cast<Interface*>(this);
        if constexpr (sizeof...(Others) > 0) {
            return Find<Others...>(riid);
        } else {
            return nullptr;
        }
    }

    volatile LONG m_references = 1;
    const ComLifetime m_lifetime;
};
