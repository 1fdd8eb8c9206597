// Bstr, Variant and UniqueModule: each frees what it holds exactly once,
// hands it over when detached or moved, and fills out-parameters.
#include <cwchar>
#include <utility>

#include <gtest/gtest.h>

#include <comsupport/Bstr.h>
#include <comsupport/Module.h>
#include <comsupport/Variant.h>

#include "TestComObject.h"
#include "TestPaths.h"

using comsupport::Bstr;
using comsupport::UniqueModule;
using comsupport::Variant;

// Proves ownership rules of three holders by watching something outside them: the identity of a
// string pointer, the reference count of a probe object, or whether a module is still mapped. A
// leaked reference leaves the probe's count or the module's load count too high, and a second
// release makes it too low, so those checks catch both mistakes. Moved-from holders are read on
// purpose, since being empty after a move is part of what is promised. Values taken out by
// detaching or copying belong to the test, which frees them itself.
TEST(BstrHolder, CopiesTextAndCountedUnits) {
    const Bstr text = Bstr::Copy(L"frame");
    ASSERT_TRUE(text);
    EXPECT_STREQ(L"frame", text.Get());
    EXPECT_EQ(5u, text.Length());

    const wchar_t withNull[] = {L'a', L'\0', L'b'};
    // The explicit count of 3 carries the embedded null through; a length found by scanning would
    // stop after the first character and give 1.
    const Bstr counted = Bstr::Copy(withNull, 3);
    ASSERT_TRUE(counted);
    EXPECT_EQ(3u, counted.Length());
    EXPECT_EQ(0, wmemcmp(withNull, counted.Get(), 3));

    EXPECT_FALSE(Bstr::Copy(nullptr));
    EXPECT_EQ(0u, Bstr().Length());
}

TEST(BstrHolder, HandsItsStringOverWhenMovedOrDetached) {
    Bstr first = Bstr::Copy(L"one");
    const BSTR held = first.Get();
    Bstr second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(held, second.Get());

    Bstr third = Bstr::Copy(L"three");
    third = std::move(second);
    EXPECT_FALSE(second);
    // The same pointer has now passed through three holders, so moving hands over the string
    // itself and makes no copy.
    EXPECT_EQ(held, third.Get());

    BSTR detached = third.Detach();
    EXPECT_FALSE(third);
    EXPECT_EQ(held, detached);
    SysFreeString(detached);
}

TEST(BstrHolder, FillsOutParameters) {
    Bstr received;
    *received.ReleaseAndGetAddressOf() = SysAllocString(L"given");
    EXPECT_STREQ(L"given", received.Get());
    // A second use frees the first string before handing out the slot.
    BSTR* slot = received.ReleaseAndGetAddressOf();
    EXPECT_EQ(nullptr, *slot);

    const Bstr source = Bstr::Copy(L"copied");
    BSTR copy = nullptr;
    ASSERT_EQ(S_OK, source.CopyTo(&copy));
    EXPECT_NE(source.Get(), copy);
    EXPECT_STREQ(L"copied", copy);
    SysFreeString(copy);

    EXPECT_EQ(E_POINTER, source.CopyTo(nullptr));
    // A junk pointer that must not survive: an empty source still succeeds and overwrites the
    // output with null, so a caller can free the result unconditionally.
    copy = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(S_OK, Bstr().CopyTo(&copy));
    EXPECT_EQ(nullptr, copy);
}

namespace {

// A VARIANT holding a counted reference to the probe.
void HoldProbe(Variant* variant, IUnknown* probe) {
    // Filling the slot directly bypasses any counting by the holder, so the AddRef below supplies
    // the reference that the holder will later release.
    VARIANT* slot = variant->ReleaseAndGetAddressOf();
    slot->vt = VT_UNKNOWN;
    slot->punkVal = probe;
    probe->AddRef();
}

}  // namespace

TEST(VariantHolder, ReleasesWhatItHoldsOnceWhenClearedMovedOrDestroyed) {
    TestComObject<IUnknown> probe;
    {
        Variant variant;
        HoldProbe(&variant, probe.Identity());
        // One reference is the probe's own and one is the variant's; leaving the scope must bring
        // the count back to 1.
        EXPECT_EQ(2, probe.References());
    }
    EXPECT_EQ(1, probe.References());

    Variant first;
    HoldProbe(&first, probe.Identity());
    Variant second(std::move(first));
    EXPECT_EQ(VT_EMPTY, first.Type());
    EXPECT_EQ(2, probe.References());
    Variant third;
    HoldProbe(&third, probe.Identity());
    EXPECT_EQ(3, probe.References());
    third = std::move(second);  // what third held goes, second's moves in
    EXPECT_EQ(2, probe.References());
    EXPECT_EQ(S_OK, third.Clear());
    EXPECT_EQ(1, probe.References());
    EXPECT_EQ(VT_EMPTY, third.Type());
}

TEST(VariantHolder, CopiesAndDetachesValues) {
    TestComObject<IUnknown> probe;
    VARIANT outside;
    VariantInit(&outside);
    outside.vt = VT_UNKNOWN;
    // The probe is borrowed here without AddRef, so this VARIANT must not be cleared. CopyFrom has
    // to take its own reference, which is why the count goes from 1 to 2.
    outside.punkVal = probe.Identity();
    {
        Variant copy;
        ASSERT_EQ(S_OK, copy.CopyFrom(outside));
        EXPECT_EQ(2, probe.References());
    }
    EXPECT_EQ(1, probe.References());

    Variant held;
    HoldProbe(&held, probe.Identity());
    VARIANT taken;
    VariantInit(&taken);
    held.Detach(&taken);
    EXPECT_EQ(VT_EMPTY, held.Type());
    // Detaching moves the reference without counting it again, so the total stays at 2 until the
    // VARIANT that received it is cleared.
    EXPECT_EQ(2, probe.References());
    VariantClear(&taken);
    EXPECT_EQ(1, probe.References());
}

TEST(VariantHolder, SetsAndConvertsValues) {
    Variant number;
    ASSERT_EQ(S_OK, number.SetString(L"42"));
    EXPECT_EQ(VT_BSTR, number.Type());
    ASSERT_EQ(S_OK, number.ChangeType(VT_I4));
    EXPECT_EQ(VT_I4, number.Type());
    EXPECT_EQ(42, number.Value().lVal);

    Variant text;
    text.SetLong(-7);
    ASSERT_EQ(S_OK, text.ChangeType(VT_BSTR));
    EXPECT_STREQ(L"-7", text.Value().bstrVal);

    // A failed conversion leaves the value as it was.
    Variant word;
    ASSERT_EQ(S_OK, word.SetString(L"frames"));
    EXPECT_EQ(DISP_E_TYPEMISMATCH, word.ChangeType(VT_I4));
    ASSERT_EQ(VT_BSTR, word.Type());
    EXPECT_STREQ(L"frames", word.Value().bstrVal);
}

TEST(ModuleHolder, FreesItsReferenceOnceAndHandsItOver) {
    const std::wstring path = ModulePath();
    // The test's own reference keeps the module mapped throughout.
    HMODULE own = LoadLibraryW(path.c_str());
    ASSERT_NE(nullptr, own);
    {
        UniqueModule first(LoadLibraryW(path.c_str()));
        ASSERT_TRUE(first);
        UniqueModule second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(own, second.Get());
        UniqueModule third;
        third = std::move(second);
        EXPECT_EQ(own, third.Get());
    }
    {
        UniqueModule kept(LoadLibraryW(path.c_str()));
        // The detached reference now has no holder, so the scope's end does not free it and the
        // test must.
        EXPECT_EQ(own, kept.Detach());
    }
    // Freed once by the holders, once for the detached reference: only the
    // test's own is left, and freeing it unloads the module.
    FreeLibrary(own);
    // GetModuleHandleW adds no reference, so asking whether the module is mapped does not disturb
    // the count being tested.
    EXPECT_NE(nullptr, GetModuleHandleW(path.c_str()));
    FreeLibrary(own);
    EXPECT_EQ(nullptr, GetModuleHandleW(path.c_str()));
}
