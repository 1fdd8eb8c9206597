// The IDispatch of a filter object that the module's class factory made:
// the four calls, the type information of the module's own library, and
// its first load raced by many threads.
#include <climits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <comsupport/Handle.h>

#include <KVFrmKeep_h.h>

#include "ComInit.h"
#include "DispatchCalls.h"
#include "ModuleLoader.h"
#include "TestPaths.h"
#include "TypeLibraryReading.h"

using comsupport::ComPtr;
using comsupport::UniqueHandle;

namespace {

// Release returns the count that is left after undoing the AddRef, which is the count before the
// call. The number means something only while no other thread changes the references.
ULONG References(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

class DispatchTest : public ::testing::Test {
protected:
    // The library is read from the module's own file, so libraryType_ can be compared by pointer
    // with what the object hands out.
    void SetUp() override {
        ASSERT_TRUE(module_.Loaded());
        ASSERT_EQ(module_.Create(kClsidFilter, IID_IKVFrmKeep, &keeper_), S_OK);
        ASSERT_EQ(LoadTypeLib(ModulePath().c_str(), library_.ReleaseAndGetAddressOf()), S_OK);
        libraryType_ = TypeByGuid(library_.Get(), IID_IKVFrmKeep);
        ASSERT_TRUE(libraryType_);
    }

    // Members are destroyed in reverse order: the type information, the library and the filter
    // object are released before module_ goes, and com_ goes last. Moving a ComPtr above module_
    // would break that.
    ComInit com_;
    FilterModule module_;
    ComPtr<IKVFrmKeep> keeper_;
    ComPtr<ITypeLib> library_;
    ComPtr<ITypeInfo> libraryType_;
};

TEST_F(DispatchTest, OneDispatchForBothDualInterfaces) {
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(keeper_->QueryInterface(IID_IDispatch, dispatch.ReleaseAndGetVoidAddress()), S_OK);
    ComPtr<IKVFrmKeep1> older;
    ASSERT_EQ(keeper_->QueryInterface(IID_IKVFrmKeep1, older.ReleaseAndGetVoidAddress()), S_OK);
    // The casts to void* compare bare addresses, so the compiler cannot adjust one interface
    // pointer to another's base before comparing.
    EXPECT_EQ(static_cast<void*>(dispatch.Get()), static_cast<void*>(keeper_.Get()));
    EXPECT_EQ(static_cast<void*>(older.Get()), static_cast<void*>(keeper_.Get()));
}

TEST_F(DispatchTest, TypeInfoCountAndTypeInfo) {
    UINT count = 0;
    EXPECT_EQ(keeper_->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(keeper_->GetTypeInfoCount(nullptr), E_POINTER);
    EXPECT_EQ(keeper_->GetTypeInfo(0, 0, nullptr), E_POINTER);

    const struct {
        UINT index;
        LCID locale;
        HRESULT result;
    } calls[] = {
        {0, 0, S_OK},
        {0, 0x0407, S_OK},  // the locale plays no part
        {1, 0, TYPE_E_ELEMENTNOTFOUND},
        {UINT_MAX, 0, TYPE_E_ELEMENTNOTFOUND},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(testing::Message() << "index " << call.index << ", locale " << call.locale);
        // A pointer that is neither null nor valid shows that a failing call itself clears the out
        // value; starting from nullptr would prove nothing.
        ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
        EXPECT_EQ(keeper_->GetTypeInfo(call.index, call.locale, &info), call.result);
        if (FAILED(call.result)) {
            EXPECT_EQ(info, nullptr);
            continue;
        }
        // The type information of the module's own library, loaded once.
        EXPECT_EQ(info, libraryType_.Get());
        // GetTypeInfo hands out a reference, and the test has to give it back.
        if (info) info->Release();
    }
}

TEST_F(DispatchTest, IdsOfNamesWhateverTheInterfaceId) {
    const struct {
        const wchar_t* name;
        const IID* riid;
        HRESULT result;
        DISPID id;
    } calls[] = {
        {L"FileName", &IID_NULL, S_OK, 2},
        {L"FileName", &IID_IKVFrmKeep, S_OK, 2},
        {L"DialogParentWnd", &IID_NULL, S_OK, 27},
        {L"ResetErrorCode", &IID_NULL, S_OK, 28},
        {L"LoopOnMultipage", &IID_IKVFrmKeep1, S_OK, 31},
        {L"NoSuchMember", &IID_NULL, DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
        // The shared interfaces have a dispatch of their own.
        {L"FilterName", &IID_NULL, DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(testing::Message() << std::string(call.name, call.name + wcslen(call.name)));
        // 12345 is none of the expected ids, so a call that left the id alone would fail the
        // comparison, also in the rows that expect DISPID_UNKNOWN.
        DISPID id = 12345;
        EXPECT_EQ(IdOfName(keeper_.Get(), call.name, &id, *call.riid), call.result);
        EXPECT_EQ(id, call.id);
    }
}

// GetIDsOfNames accepts these interface ids, but Invoke takes only IID_NULL. Member 2 is FileName,
// which could be read otherwise, so the refusal comes from the id alone, and the result stays
// VT_EMPTY.
TEST_F(DispatchTest, InvokeRefusesAnInterfaceId) {
    const IID* refused[] = {&IID_IKVFrmKeep, &IID_IDispatch, &IID_IUnknown};
    for (const IID* riid : refused) {
        Variant result;
        const DispatchOutcome outcome = InvokeMember(keeper_.Get(), 2, DISPATCH_PROPERTYGET, {}, result.Get(), *riid);
        EXPECT_EQ(outcome.invoke, DISP_E_UNKNOWNINTERFACE);
        EXPECT_EQ(V_VT(result.Get()), VT_EMPTY);
    }
}

TEST_F(DispatchTest, LoopOnMultipageOnlyOnIKVFrmKeep) {
    ComPtr<ITypeInfo> older = TypeByGuid(library_.Get(), IID_IKVFrmKeep1);
    ASSERT_TRUE(older);
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"LoopOnMultipage")};
    DISPID id = 0;
    // The older interface's type information does not know the name, while the object's IDispatch
    // resolves it even when asked with IID_IKVFrmKeep1, because that id is ignored.
    EXPECT_EQ(older->GetIDsOfNames(names, 1, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(libraryType_->GetIDsOfNames(names, 1, &id), S_OK);
    EXPECT_EQ(id, 31);

    // Invoked through the module's object, the last slots answer.
    Variant off = Variant::Bool(VARIANT_FALSE);
    // The put comes first so that the get below has a known value to return.
    ExpectDispatchResult(InvokeMember(keeper_.Get(), 31, DISPATCH_PROPERTYPUT, {&*off}, nullptr), S_OK);
    Variant result;
    ExpectDispatchResult(InvokeMember(keeper_.Get(), 31, DISPATCH_PROPERTYGET, {}, result.Get()), S_OK);
    EXPECT_EQ(V_VT(result.Get()), VT_BOOL);
    EXPECT_EQ(V_BOOL(result.Get()), VARIANT_FALSE);
}

// Sixteen threads make the first call of a fresh object at once: each
// gets its answer, the object keeps exactly one reference to the type
// information, and gives it back when it goes.
TEST_F(DispatchTest, FirstLoadRacedByManyThreads) {
    ITypeInfo* info = nullptr;
    ASSERT_EQ(keeper_->GetTypeInfo(0, 0, &info), S_OK);
    ASSERT_EQ(info, libraryType_.Get()) << "the probe counts the object's own type information";
    info->Release();
    // The fixture's object has loaded its type information by now and holds a reference to it. It
    // has to go before the baselines are taken, or they would include that reference.
    keeper_.Reset();
    const ULONG baseline = References(libraryType_.Get());
    // Loading type information goes through the library, so a thread that loses the race could
    // leave a library reference behind. This second baseline is there to catch that.
    const ULONG libraryBaseline = References(library_.Get());
    constexpr int kThreads = 16;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        ComPtr<IKVFrmKeep> fresh;
        // A new object in each round makes the load happen again; an object that has answered once
        // no longer has a first call to race for.
        ASSERT_EQ(module_.Create(kClsidFilter, IID_IKVFrmKeep, &fresh), S_OK);
        // A manual-reset event stays signalled, so one SetEvent releases the waiting threads
        // together, and a thread that arrives late passes straight through.
        UniqueHandle go(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        HRESULT results[kThreads];
        DISPID ids[kThreads];
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            results[t] = E_FAIL;
            ids[t] = DISPID_UNKNOWN;
            // t is captured by value because the loop goes on changing it. Each thread writes only
            // its own slot of results and ids, so the arrays need no lock, and they are read only
            // after the joins.
            threads.emplace_back([&, t] {
                WaitForSingleObject(go.Get(), INFINITE);
                results[t] = IdOfName(fresh.Get(), L"QFactor", &ids[t]);
            });
        }
        SetEvent(go.Get());
        for (std::thread& thread : threads) thread.join();
        for (int t = 0; t < kThreads; ++t) {
            EXPECT_EQ(results[t], S_OK) << "thread " << t;
            EXPECT_EQ(ids[t], 18) << "thread " << t;
        }
        // However many threads loaded the type information, the object may keep one reference.
        // With a baseline of 3, for example, the count must be 4 here and 3 again after the Reset.
        EXPECT_EQ(References(libraryType_.Get()), baseline + 1) << "one reference kept by the object";
        fresh.Reset();
        // These are ASSERTs because a leaked reference would shift the count in every later round
        // and bury the first failure.
        ASSERT_EQ(References(libraryType_.Get()), baseline) << "the object's reference given back";
        ASSERT_EQ(References(library_.Get()), libraryBaseline) << "every load's library reference given back";
    }
}

}  // namespace
