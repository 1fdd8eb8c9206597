// The module as COM loads it: class factories, unloading, and the filter
// object's interfaces, file name and pages.
#include <string>

#include <gtest/gtest.h>

#include <dshow.h>

#include <comsupport/ComPtr.h>
#include <comsupport/TaskMem.h>

#include "ComInit.h"
#include "ModuleLoader.h"
#include "TestComObject.h"
#include "common/IKMAVBase.h"

using comsupport::ComPtr;
using comsupport::TaskMem;

namespace {

// A made-up id that the module has no factory for.
const CLSID kUnknownClass = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

// Members are destroyed in reverse order, so the module goes before com_. Pointers that a test
// body holds go before both, which matters because their Release runs code inside the module.
class ModuleTest : public ::testing::Test {
protected:
    ComInit com_;
    FilterModule module_;

    void SetUp() override { ASSERT_TRUE(module_.Loaded()); }

    // A failed creation is recorded here but cannot end the test, so the caller gets an empty
    // pointer and should check it before use.
    ComPtr<IBaseFilter> NewFilter() {
        ComPtr<IBaseFilter> filter;
        EXPECT_EQ(module_.Create(kClsidFilter, IID_IBaseFilter, &filter), S_OK);
        return filter;
    }
};

struct ClassObjectCase {
    const char* name;
    const CLSID* clsid;
    const IID* iid;
    HRESULT expected;
};

// The last two rows fix the order of the checks: the interface is judged before the class. An
// unknown class asked for IPersist answers E_NOINTERFACE, and only a request for an interface that
// factories have gets as far as CLASS_E_CLASSNOTAVAILABLE.
const ClassObjectCase kClassObjectCases[] = {
    {"FilterFactory", &kClsidFilter, &IID_IClassFactory, S_OK},
    {"FilterUnknown", &kClsidFilter, &IID_IUnknown, S_OK},
    {"PropertyPageFactory", &kClsidPropertyPage, &IID_IClassFactory, S_OK},
    {"AboutPageFactory", &kClsidAboutPage, &IID_IClassFactory, S_OK},
    {"AboutPageAsPersist", &kClsidAboutPage, &IID_IPersist, E_NOINTERFACE},
    {"UnknownClass", &kUnknownClass, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
    {"UnknownClassOtherInterface", &kUnknownClass, &IID_IPersist, E_NOINTERFACE},
};

class ClassObjectTest : public ModuleTest, public ::testing::WithParamInterface<ClassObjectCase> {};

TEST_P(ClassObjectTest, AnswersTheClassFactoryOrTheError) {
    const ClassObjectCase& c = GetParam();
    // The start value is neither null nor a real object, so a null after a failure can only have
    // been written by the call.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(module_.GetClassObject(*c.clsid, *c.iid, &object), c.expected);
    if (SUCCEEDED(c.expected)) {
        ASSERT_NE(object, nullptr);
        // The call handed over a reference. Each COM interface begins with the IUnknown methods,
        // so this cast serves whichever interface the row asked for.
        static_cast<IUnknown*>(object)->Release();
    } else {
        EXPECT_EQ(object, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Module, ClassObjectTest, ::testing::ValuesIn(kClassObjectCases),
                         [](const ::testing::TestParamInfo<ClassObjectCase>& info) { return info.param.name; });

TEST_F(ModuleTest, UnloadsOnlyWhenNothingLives) {
    EXPECT_EQ(module_.CanUnloadNow(), S_OK);
    {
        ComPtr<IBaseFilter> filter = NewFilter();
        ASSERT_TRUE(filter);
        // The filter alone keeps the module in; it is released at the end of this block, before
        // the next check.
        EXPECT_EQ(module_.CanUnloadNow(), S_FALSE);
    }
    EXPECT_EQ(module_.CanUnloadNow(), S_OK);

    ComPtr<IClassFactory> factory;
    ASSERT_EQ(module_.GetClassObject(kClsidFilter, IID_IClassFactory, factory.ReleaseAndGetVoidAddress()), S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    // With the factory gone, the lock is all that can still hold the module.
    factory.Reset();
    EXPECT_EQ(module_.CanUnloadNow(), S_FALSE);
    ASSERT_EQ(module_.GetClassObject(kClsidFilter, IID_IClassFactory, factory.ReleaseAndGetVoidAddress()), S_OK);
    // A new factory undoes the lock that an earlier one made, so the count belongs to the module
    // and not to the factory object.
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    factory.Reset();
    EXPECT_EQ(module_.CanUnloadNow(), S_OK);

    // An unlock too many is not kept against a later lock.
    ASSERT_EQ(module_.GetClassObject(kClsidFilter, IID_IClassFactory, factory.ReleaseAndGetVoidAddress()), S_OK);
    // The count stops at 0: this unlock leaves 0 and the lock after it gives 1, so the module must
    // stay. If the count went to -1, the lock would bring it back to 0 and CanUnloadNow would
    // answer S_OK too early.
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    factory.Reset();
    EXPECT_EQ(module_.CanUnloadNow(), S_FALSE);
    ASSERT_EQ(module_.GetClassObject(kClsidFilter, IID_IClassFactory, factory.ReleaseAndGetVoidAddress()), S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    factory.Reset();
    EXPECT_EQ(module_.CanUnloadNow(), S_OK);
}

TEST_F(ModuleTest, PagesAreCreatedAndKeepTheModuleLoaded) {
    for (const CLSID* clsid : {&kClsidPropertyPage, &kClsidAboutPage}) {
        ComPtr<IPropertyPage> page;
        EXPECT_EQ(module_.Create(*clsid, IID_IPropertyPage, &page), S_OK);
        EXPECT_TRUE(page);
        EXPECT_EQ(module_.CanUnloadNow(), S_FALSE);
        // Released inside the loop, so the second page is tested with nothing left over from the
        // first.
        page.Reset();
        EXPECT_EQ(module_.CanUnloadNow(), S_OK);
    }
}

struct RouteCase {
    const char* name;
    const IID* iid;
    HRESULT expected;
};

// The refused rows matter as much as the others: IPin and IMemInputPin belong to the input pin,
// and the filter must not answer for it.
const RouteCase kRouteCases[] = {
    {"IUnknown", &IID_IUnknown, S_OK},
    {"IBaseFilter", &IID_IBaseFilter, S_OK},
    {"IMediaFilter", &IID_IMediaFilter, S_OK},
    {"IPersist", &IID_IPersist, S_OK},
    {"IPersistStream", &IID_IPersistStream, S_OK},
    {"IFileSinkFilter", &IID_IFileSinkFilter, S_OK},
    {"ISpecifyPropertyPages", &IID_ISpecifyPropertyPages, S_OK},
    {"IKMAVBase", &__uuidof(IKMAVBase), S_OK},
    {"IMediaSeeking", &IID_IMediaSeeking, S_OK},
    {"IMediaPosition", &IID_IMediaPosition, S_OK},
    {"IMediaEventSink", &IID_IMediaEventSink, E_NOINTERFACE},
    {"IAMovieSetup", &IID_IAMovieSetup, E_NOINTERFACE},
    {"IPin", &IID_IPin, E_NOINTERFACE},
    {"IMemInputPin", &IID_IMemInputPin, E_NOINTERFACE},
};

class RouteTest : public ModuleTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(RouteTest, AnswersEachInterfaceOnOneIdentity) {
    const RouteCase& c = GetParam();
    ComPtr<IBaseFilter> filter = NewFilter();
    ASSERT_TRUE(filter);
    ComPtr<IUnknown> answered;
    EXPECT_EQ(filter->QueryInterface(*c.iid, answered.ReleaseAndGetVoidAddress()), c.expected);
    if (FAILED(c.expected)) {
        EXPECT_FALSE(answered);
        return;
    }
    ASSERT_TRUE(answered);
    // COM identity is judged by IUnknown, since two interfaces of one object may have different
    // addresses. Comparing answered with filter directly would prove nothing.
    EXPECT_TRUE(comsupport::SameObject(answered.Get(), filter.Get()));
    // Every interface leads back to the filter.
    ComPtr<IBaseFilter> back;
    EXPECT_EQ(answered->QueryInterface(IID_IBaseFilter, back.ReleaseAndGetVoidAddress()), S_OK);
    EXPECT_EQ(back.Get(), filter.Get());
}

INSTANTIATE_TEST_SUITE_P(Module, RouteTest, ::testing::ValuesIn(kRouteCases),
                         [](const ::testing::TestParamInfo<RouteCase>& info) { return info.param.name; });

TEST_F(ModuleTest, QueryInterfaceWithoutOutPointerIsRefused) {
    ComPtr<IBaseFilter> filter = NewFilter();
    ASSERT_TRUE(filter);
    // The interface is one the filter supports, so the null pointer is the only reason to refuse.
    EXPECT_EQ(filter->QueryInterface(IID_IFileSinkFilter, nullptr), E_POINTER);
}

TEST_F(ModuleTest, SeekingIsOnePassThroughMadeOnFirstRequest) {
    ComPtr<IBaseFilter> filter = NewFilter();
    ComPtr<IMediaSeeking> first, second;
    ASSERT_EQ(filter.As(IID_IMediaSeeking, &first), S_OK);
    ASSERT_EQ(filter.As(IID_IMediaSeeking, &second), S_OK);
    // Equal pointers show that the second request got the object made for the first.
    // IMediaPosition below must come from that same object too.
    EXPECT_EQ(first.Get(), second.Get());
    ComPtr<IMediaPosition> position;
    ASSERT_EQ(filter.As(IID_IMediaPosition, &position), S_OK);
    EXPECT_TRUE(comsupport::SameObject(position.Get(), first.Get()));

    // Unconnected, there is nobody to ask.
    LONGLONG duration = 0;
    EXPECT_EQ(first->GetDuration(&duration), E_NOTIMPL);
    LONGLONG current = 0;
    EXPECT_EQ(first->GetCurrentPosition(&current), E_NOTIMPL);
}

// Counts the references that an aggregated object keeps on its outer unknown.
class OuterProbe : public TestComObject<IUnknown> {
public:
    // Everything but IUnknown is the inner object's, as aggregation wants.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        // IUnknown must be answered by the outer object itself, or the pair would show two
        // identities. Until inner is set, the other interfaces go to the base class as well.
        if (inner && !IsEqualIID(riid, IID_IUnknown)) return inner->QueryInterface(riid, ppv);
        return TestComObject::QueryInterface(riid, ppv);
    }

    // Holds no reference, so it neither disturbs the counts under test nor ties the two objects
    // into a cycle.
    IUnknown* inner = nullptr;
};

TEST_F(ModuleTest, AggregatedFilterCountsOnItsOuterUnknown) {
    // Declared before inner, and so destroyed after it: the aggregated object must never outlive
    // its outer unknown.
    OuterProbe outer;
    ComPtr<IUnknown> inner;
    ASSERT_EQ(module_.CreateRaw(kClsidFilter, &outer, IID_IUnknown, inner.ReleaseAndGetVoidAddress()), S_OK);
    outer.inner = inner.Get();
    // The inner unknown keeps a count of its own, so holding it adds nothing to the outer object's
    // 1.
    EXPECT_EQ(outer.References(), 1);

    IFileSinkFilter* sink = nullptr;
    // Other interfaces of the inner object pass AddRef and Release to the outer unknown. The count
    // goes from 1 to 2 here and to 3 with identity below, and the two Release calls bring it back
    // to 1.
    ASSERT_EQ(inner->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&sink)), S_OK);
    EXPECT_EQ(outer.References(), 2);
    IUnknown* identity = nullptr;
    ASSERT_EQ(sink->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
    identity->Release();
    sink->Release();
    EXPECT_EQ(outer.References(), 1);

    // Only the inner unknown may be asked for when aggregating.
    ComPtr<IBaseFilter> refused;
    EXPECT_EQ(module_.Create(kClsidFilter, IID_IBaseFilter, &refused, &outer), CLASS_E_NOAGGREGATION);
    // inner is released before outer is destroyed, so the pointer is cleared first; otherwise
    // outer could pass a request to an object that is gone.
    outer.inner = nullptr;
}

TEST_F(ModuleTest, FileNameThroughTheFileSink) {
    ComPtr<IBaseFilter> filter = NewFilter();
    ComPtr<IFileSinkFilter> sink;
    ASSERT_EQ(filter.As(IID_IFileSinkFilter, &sink), S_OK);

    TaskMem<wchar_t> name;
    // The media type pointer may be null, but the name pointer may not. The caller owns the
    // returned string, and TaskMem frees the former one each time it is reused.
    ASSERT_EQ(sink->GetCurFile(name.ReleaseAndGetAddressOf(), nullptr), S_OK);
    EXPECT_STREQ(name.Get(), L"");
    EXPECT_EQ(sink->GetCurFile(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(sink->SetFileName(nullptr, nullptr), E_POINTER);

    // 3 + 256 = 259 characters, which with the ending null just fills MAX_PATH, 260.
    const std::wstring longest = L"C:\\" + std::wstring(256, L'n');  // 259 characters
    EXPECT_EQ(sink->SetFileName(longest.c_str(), nullptr), S_OK);
    ASSERT_EQ(sink->GetCurFile(name.ReleaseAndGetAddressOf(), nullptr), S_OK);
    EXPECT_EQ(std::wstring(name.Get()), longest);

    const std::wstring tooLong = longest + L"x";
    // One character more is refused, not cut short, and the name set before must survive.
    EXPECT_EQ(sink->SetFileName(tooLong.c_str(), nullptr), HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
    // The Win32 error is 206, or 0xCE, placed in the low word of 0x80070000.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE), static_cast<HRESULT>(0x800700CE));
    ASSERT_EQ(sink->GetCurFile(name.ReleaseAndGetAddressOf(), nullptr), S_OK);
    EXPECT_EQ(std::wstring(name.Get()), longest);

    // The media type asked for is the pin's connection type: none yet.
    AM_MEDIA_TYPE type;
    // type is not initialized, so the zero length and null pointer must have been written by the
    // call.
    ASSERT_EQ(sink->GetCurFile(name.ReleaseAndGetAddressOf(), &type), S_OK);
    EXPECT_EQ(type.cbFormat, 0u);
    EXPECT_EQ(type.pbFormat, nullptr);
}

TEST_F(ModuleTest, NameChangeMarksTheStreamDirty) {
    ComPtr<IBaseFilter> filter = NewFilter();
    ComPtr<IPersistStream> persist;
    ComPtr<IFileSinkFilter> sink;
    ASSERT_EQ(filter.As(IID_IPersistStream, &persist), S_OK);
    ASSERT_EQ(filter.As(IID_IFileSinkFilter, &sink), S_OK);
    // IsDirty answers S_OK for changed and S_FALSE for unchanged. Both are success codes, so only
    // an exact comparison tells them apart.
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    ASSERT_EQ(sink->SetFileName(L"C:\\out\\frame.bmp", nullptr), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_OK);

    // The version header and the largest settings image: a name of 259 units.
    ULARGE_INTEGER size = {};
    EXPECT_EQ(persist->GetSizeMax(&size), S_OK);
    // 24 + 65 + 518 = 607 bytes. The size is an upper bound and does not shrink to the short name
    // set above.
    EXPECT_EQ(size.QuadPart, 24u + 65u + 2u * 259u);
    CLSID clsid = {};
    EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, kClsidFilter));
    // The filter and the stream interface both carry GetClassID and must give the same id.
    EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, kClsidFilter));
    EXPECT_EQ(persist->GetClassID(nullptr), E_POINTER);
}

TEST_F(ModuleTest, PagesAreTheSettingsPageThenTheAboutPage) {
    ComPtr<IBaseFilter> filter = NewFilter();
    ComPtr<ISpecifyPropertyPages> pages;
    ASSERT_EQ(filter.As(IID_ISpecifyPropertyPages, &pages), S_OK);
    // A null list gives E_FAIL here, unlike the E_POINTER of the other methods tested.
    EXPECT_EQ(pages->GetPages(nullptr), E_FAIL);
    CAUUID list = {};
    ASSERT_EQ(pages->GetPages(&list), S_OK);
    ASSERT_EQ(list.cElems, 2u);
    EXPECT_TRUE(IsEqualGUID(list.pElems[0], kClsidPropertyPage));
    EXPECT_TRUE(IsEqualGUID(list.pElems[1], kClsidAboutPage));
    // GetPages allocates the array for the caller, who frees it with the COM task allocator.
    CoTaskMemFree(list.pElems);
}

TEST_F(ModuleTest, DisplayName) {
    ComPtr<IBaseFilter> filter = NewFilter();
    ComPtr<IKMAVBase> base;
    ASSERT_EQ(filter.As(&base), S_OK);
    BSTR name = nullptr;
    ASSERT_EQ(base->GetDisplayName(&name), S_OK);
    EXPECT_STREQ(name, L"KOVA Framekeep (2)");
    // The returned BSTR belongs to the caller.
    SysFreeString(name);
}

TEST_F(ModuleTest, OneInputPinThatProposesNoType) {
    ComPtr<IBaseFilter> filter = NewFilter();
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(filter->EnumPins(pins.ReleaseAndGetAddressOf()), S_OK);
    IPin* found[2] = {};
    ULONG fetched = 0;
    // Asking for two pins and getting one with S_FALSE proves that there is exactly one; asking
    // for one could not show that.
    EXPECT_EQ(pins->Next(2, found, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    // Next already added a reference. Attach takes it over without adding another, so the pin is
    // released once.
    ComPtr<IPin> pin = ComPtr<IPin>::Attach(found[0]);

    PIN_INFO info = {};
    ASSERT_EQ(pin->QueryPinInfo(&info), S_OK);
    EXPECT_STREQ(info.achName, L"Input");
    EXPECT_EQ(info.dir, PINDIR_INPUT);
    EXPECT_EQ(info.pFilter, filter.Get());
    // QueryPinInfo returns the filter with a reference that the caller must give back.
    info.pFilter->Release();

    ComPtr<IPin> byName;
    EXPECT_EQ(filter->FindPin(L"Input", byName.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(byName.Get(), pin.Get());

    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(pin->EnumMediaTypes(types.ReleaseAndGetAddressOf()), S_OK);
    AM_MEDIA_TYPE* type = nullptr;
    // S_FALSE on the very first request means an empty list. The count pointer may be null because
    // just one item is asked for.
    EXPECT_EQ(types->Next(1, &type, nullptr), S_FALSE);

    ComPtr<IMemInputPin> input;
    ASSERT_EQ(pin.As(IID_IMemInputPin, &input), S_OK);
    // S_OK means that Receive may block, so an upstream filter must not call it from a thread that
    // cannot wait.
    EXPECT_EQ(input->ReceiveCanBlock(), S_OK);

    FILTER_INFO filterInfo = {};
    ASSERT_EQ(filter->QueryFilterInfo(&filterInfo), S_OK);
    EXPECT_STREQ(filterInfo.achName, L"");
    // Outside a graph there is no graph pointer, so there is no reference to release here.
    EXPECT_EQ(filterInfo.pGraph, nullptr);
}

struct AcceptCase {
    const char* name;
    const GUID* major;
    const GUID* subtype;
    const GUID* format;
    HRESULT expected;
};

// The refused video rows differ from an accepted one in the subtype or the format type alone.
// Rgb565 is turned down although it has 16 bits a pixel like Rgb555, so the subtype decides and
// not the depth.
const AcceptCase kAcceptCases[] = {
    {"Rgb24", &MEDIATYPE_Video, &MEDIASUBTYPE_RGB24, &FORMAT_VideoInfo, S_OK},
    {"Rgb555", &MEDIATYPE_Video, &MEDIASUBTYPE_RGB555, &FORMAT_VideoInfo, S_OK},
    {"Rgb8", &MEDIATYPE_Video, &MEDIASUBTYPE_RGB8, &FORMAT_VideoInfo, S_OK},
    {"Rgb32", &MEDIATYPE_Video, &MEDIASUBTYPE_RGB32, &FORMAT_VideoInfo, S_FALSE},
    {"Rgb565", &MEDIATYPE_Video, &MEDIASUBTYPE_RGB565, &FORMAT_VideoInfo, S_FALSE},
    {"Yuy2", &MEDIATYPE_Video, &MEDIASUBTYPE_YUY2, &FORMAT_VideoInfo, S_FALSE},
    {"Rgb24VideoInfo2", &MEDIATYPE_Video, &MEDIASUBTYPE_RGB24, &FORMAT_VideoInfo2, S_FALSE},
    {"Rgb24NoFormat", &MEDIATYPE_Video, &MEDIASUBTYPE_RGB24, &GUID_NULL, S_FALSE},
    {"Audio", &MEDIATYPE_Audio, &MEDIASUBTYPE_PCM, &FORMAT_WaveFormatEx, S_FALSE},
};

class AcceptTest : public ModuleTest, public ::testing::WithParamInterface<AcceptCase> {};

TEST_P(AcceptTest, AcceptsUncompressedRgbVideoOnly) {
    const AcceptCase& c = GetParam();
    ComPtr<IBaseFilter> filter = NewFilter();
    ComPtr<IPin> pin;
    ASSERT_EQ(filter->FindPin(L"Input", pin.ReleaseAndGetAddressOf()), S_OK);
    // All rows share this 24-bit format block, even Rgb8 and Rgb555, so the differing answers come
    // from the three GUIDs alone.
    VIDEOINFOHEADER format = {};
    format.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    format.bmiHeader.biWidth = 64;
    format.bmiHeader.biHeight = 48;
    format.bmiHeader.biBitCount = 24;
    AM_MEDIA_TYPE type = {};
    type.majortype = *c.major;
    type.subtype = *c.subtype;
    type.formattype = *c.format;
    type.cbFormat = sizeof(format);
    // The block lives on the stack, so this type must not be passed to FreeMediaType.
    type.pbFormat = reinterpret_cast<BYTE*>(&format);
    // A refusal is S_FALSE, a success code, so the exact value is compared.
    EXPECT_EQ(pin->QueryAccept(&type), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Module, AcceptTest, ::testing::ValuesIn(kAcceptCases),
                         [](const ::testing::TestParamInfo<AcceptCase>& info) { return info.param.name; });

}  // namespace
