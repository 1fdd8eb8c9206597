// Passes of the stand-in settings against a recording store: what a store
// sees of a store and a load pass in each version, where a failing value
// ends a pass, and how long the archive keeps its store.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ModelSettings.h"
#include "PersistenceTesting.h"
#include "RecordingStore.h"
#include "TestFrontEnd.h"
#include "persistence/KVArchive.h"
#include "persistence/KVHRFailedException.h"
#include "persistence/KVStreamPersistence.h"
#include "persistence/PersistenceErrors.h"

using comsupport::ComPtr;

namespace {

using Rule = TestFrontEnd::VersionRule;

// The names of a pass in order: the version value, the thirteen numbers, the
// name and, in version 1, the loop flag.
std::vector<std::wstring> PassNames(int version, bool withVersion = true) {
    // With the version value, version 1 gives 1 + 13 + 1 + 1 = 16 names and version 0 gives 15.
    // Without it each is one shorter, and the numbers begin at index 0.
    std::vector<std::wstring> names;
    if (withVersion) names.push_back(kVersionValueName);
    for (const wchar_t* name : kModelNumberNames) names.push_back(name);
    names.push_back(kModelNameValue);
    if (version == 1) names.push_back(kModelLoopValue);
    return names;
}

// A store holding the given values under their names, as a text store would.
void HoldValues(StoreRecording* recording, const ModelValues& values, BYTE version) {
    recording->SetByte(kVersionValueName, version);
    for (int i = 0; i < kModelNumbers; ++i) recording->SetNumber(kModelNumberNames[i], values.numbers[i]);
    recording->SetString(kModelNameValue, values.Name());
    // The loop flag is held whatever the version, so a version 0 pass that leaves it out does so
    // by its own choice and not for want of a value.
    recording->SetNumber(kModelLoopValue, values.loop);
}

HRESULT Store(TestFrontEnd* frontEnd, ModelSettings* model, StoreRecording* recording) {
    // The temporary ComPtr holds the new store until the call is over. The recording belongs to
    // the test and outlives the store, which is why its calls and its deleted flag can be read
    // afterwards.
    return frontEnd->RunStorePass(ComPtr<IKVPersistence>(new RecordingStore(recording)).Get(), model);
}

// Unknown versions are refused unless a test asks otherwise, so only the registry case names a
// rule.
HRESULT Load(TestFrontEnd* frontEnd, ModelSettings* model, StoreRecording* recording, Rule rule = Rule::RefuseUnknown) {
    return frontEnd->RunLoadPass(ComPtr<IKVPersistence>(new RecordingStore(recording)).Get(), model, rule);
}

class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override { frontEnd_.SetVersion(1); }

    // Switches versioning on for the whole test. A test that needs it off opens a second scope
    // inside its body.
    VersioningScope versioning_{true};
    TestFrontEnd frontEnd_;
    ModelSettings model_;
};

// ------------------------------------------------------------ what is seen

struct PassCase {
    const char* label;
    ArchiveMode mode;
    BYTE version;
};

class PassTest : public ArchiveTest, public ::testing::WithParamInterface<PassCase> {};

TEST_P(PassTest, NamesKindsSizesAndTypesInOrder) {
    const PassCase& c = GetParam();
    model_.values = DistinctModelValues();
    frontEnd_.SetVersion(c.version);
    // The held name and loop flag differ from the model's, so a load that left either alone would
    // show.
    ModelValues held = DistinctModelValues(L"D:\\other.png");
    held.loop = 7;
    StoreRecording recording;
    HoldValues(&recording, held, c.version);
    const HRESULT hr =
        c.mode == ARCHIVE_STORE ? Store(&frontEnd_, &model_, &recording) : Load(&frontEnd_, &model_, &recording);
    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(recording.deleted);

    EXPECT_EQ(recording.Names(), PassNames(c.version));
    // Fatal because the checks below index into the calls: 0 is the version, 1 to 13 the numbers,
    // 14 the name and 15 the loop flag of version 1.
    ASSERT_EQ(recording.calls.size(), PassNames(c.version).size());
    for (size_t i = 0; i < recording.calls.size(); ++i) {
        const RecordedCall& call = recording.calls[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(call.write, c.mode == ARCHIVE_STORE);
        // The version travels as a single byte, while the numbers and the loop flag are four-byte
        // integers. A string states neither size nor type.
        if (i == 0) {
            EXPECT_EQ(call.kind, PERSIST_VALUE);
            EXPECT_EQ(call.size, 1u);
            EXPECT_EQ(call.vt, VT_UI1);
        } else if (call.name == kModelNameValue) {
            EXPECT_EQ(call.kind, PERSIST_STRING);
            EXPECT_EQ(call.size, 0u);
            EXPECT_EQ(call.vt, 0);
        } else {
            EXPECT_EQ(call.kind, PERSIST_VALUE);
            EXPECT_EQ(call.size, 4u);
            EXPECT_EQ(call.vt, VT_I4);
        }
    }
    if (c.mode == ARCHIVE_STORE) {
        // What was written: the version byte, the numbers, the name with its terminator.
        EXPECT_EQ(recording.calls[0].bytes, std::vector<BYTE>{c.version});
        // The first of the model's distinct numbers, compared byte for byte as it lies in memory.
        const LONG first = 1000;
        EXPECT_EQ(recording.calls[1].bytes,
                  std::vector<BYTE>(reinterpret_cast<const BYTE*>(&first), reinterpret_cast<const BYTE*>(&first) + 4));
        const std::wstring name = L"C:\\frames\\shot.bmp";
        const BYTE* units = reinterpret_cast<const BYTE*>(name.c_str());
        // The 18 characters and the terminator make 19 units, or 38 bytes with the two-byte
        // wchar_t of Windows.
        EXPECT_EQ(recording.calls[14].bytes, std::vector<BYTE>(units, units + (name.size() + 1) * sizeof(wchar_t)));
    } else {
        ModelValues expected = held;
        if (c.version == 0) expected.loop = DistinctModelValues().loop;  // not exchanged
        EXPECT_TRUE(model_.values == expected);
        EXPECT_EQ(frontEnd_.Version(), c.version);
    }
}

const PassCase kPassCases[] = {
    {"StoreVersion1", ARCHIVE_STORE, 1},
    {"StoreVersion0", ARCHIVE_STORE, 0},
    {"LoadVersion1", ARCHIVE_LOAD, 1},
    {"LoadVersion0", ARCHIVE_LOAD, 0},
};
INSTANTIATE_TEST_SUITE_P(Passes, PassTest, ::testing::ValuesIn(kPassCases),
                         [](const ::testing::TestParamInfo<PassCase>& info) { return std::string(info.param.label); });

TEST_F(ArchiveTest, WithoutVersioningNoVersionValueIsExchanged) {
    // Overrides the fixture's scope until the end of the test.
    VersioningScope off(false);
    StoreRecording stored;
    ASSERT_EQ(Store(&frontEnd_, &model_, &stored), S_OK);
    EXPECT_EQ(stored.Names(), PassNames(1, false));

    frontEnd_.SetVersion(0);
    StoreRecording loaded;
    // The store holds version 1 while the front end has 0. As the value is not asked for, the pass
    // runs as version 0 and leaves out the loop flag.
    HoldValues(&loaded, DistinctModelValues(), 1);
    ASSERT_EQ(Load(&frontEnd_, &model_, &loaded), S_OK);
    EXPECT_EQ(loaded.Names(), PassNames(0, false));
    EXPECT_EQ(frontEnd_.Version(), 0) << "the byte stays as the caller gave it";
}

TEST_F(ArchiveTest, LoadFromAStoreWithoutTheVersionKeepsTheVersion) {
    StoreRecording recording;
    HoldValues(&recording, DistinctModelValues(), 0);
    // With the version gone, the 0 given above has no effect. The pass still asks for the value,
    // fails to find it and carries on as version 1, loop flag included.
    recording.values.erase(kVersionValueName);
    ASSERT_EQ(Load(&frontEnd_, &model_, &recording), S_OK);
    EXPECT_EQ(frontEnd_.Version(), 1);
    EXPECT_EQ(recording.Names(), PassNames(1));
    EXPECT_TRUE(model_.values == DistinctModelValues());
}

TEST_F(ArchiveTest, VersionZeroLoadedMakesLaterStoresVersionZero) {
    StoreRecording loaded;
    HoldValues(&loaded, DistinctModelValues(), 0);
    ASSERT_EQ(Load(&frontEnd_, &model_, &loaded), S_OK);
    StoreRecording stored;
    // The load left 0 in the front end, so this store writes a zero byte and no loop flag.
    ASSERT_EQ(Store(&frontEnd_, &model_, &stored), S_OK);
    EXPECT_EQ(stored.Names(), PassNames(0));
    EXPECT_EQ(stored.calls[0].bytes, std::vector<BYTE>{0});
}

// A version the object does not know: from outside data the load is refused
// and changes nothing; from the registry the version is taken, and later
// stores write it alone.
TEST_F(ArchiveTest, UnknownVersionRefusedFromOutsideAndTakenFromTheRegistry) {
    const ModelValues before = DistinctModelValues();
    model_.values = before;
    // The first version beyond the known 0 and 1, and the largest a byte can hold.
    for (BYTE version : {BYTE(2), BYTE(255)}) {
        StoreRecording outside;
        HoldValues(&outside, DistinctModelValues(L"x"), version);
        EXPECT_EQ(Load(&frontEnd_, &model_, &outside, Rule::RefuseUnknown), KVMM_E_INVALID_VERSION);
        // The pass ends right after the version, before any setting is asked for.
        EXPECT_EQ(outside.Names(), std::vector<std::wstring>{kVersionValueName});
        EXPECT_EQ(frontEnd_.Version(), 1);
        EXPECT_TRUE(model_.values == before);
    }
    StoreRecording registry;
    HoldValues(&registry, DistinctModelValues(L"x"), 2);
    EXPECT_EQ(Load(&frontEnd_, &model_, &registry, Rule::AdoptUnknown), S_OK);
    EXPECT_EQ(frontEnd_.Version(), 2);
    // The version is adopted, but the object exchanges no values for it, so the settings stay as
    // they were.
    EXPECT_TRUE(model_.values == before);

    StoreRecording stored;
    EXPECT_EQ(Store(&frontEnd_, &model_, &stored), S_OK) << "the object's S_FALSE is no failure";
    EXPECT_EQ(stored.Names(), std::vector<std::wstring>{kVersionValueName});
    EXPECT_EQ(stored.calls[0].bytes, std::vector<BYTE>{2});
}

// ------------------------------------------------------- where passes end

class FailingValueTest : public ArchiveTest, public ::testing::WithParamInterface<int> {};

// Call k (the version value is call 0) fails: nothing after it is exchanged,
// its failure is the pass's, and a load changes neither the values nor the
// version.
TEST_P(FailingValueTest, EndsTheStoreAndTheLoadPass) {
    const int k = GetParam();
    model_.values = DistinctModelValues();
    // Differs from the E_FAIL a recording gives when no failure is set, so the result shows that
    // this very code was passed on.
    const HRESULT failure = static_cast<HRESULT>(0x80030103);

    StoreRecording stored;
    stored.failingCall = k;
    stored.failure = failure;
    EXPECT_EQ(Store(&frontEnd_, &model_, &stored), failure);
    EXPECT_EQ(stored.calls.size(), static_cast<size_t>(k + 1));

    // The front end starts at 0 while the store holds 1. The pass therefore runs as version 1,
    // which is what makes call 15, the loop flag, exist, and the 0 checked below must survive it.
    frontEnd_.SetVersion(0);
    StoreRecording loaded;
    HoldValues(&loaded, DistinctModelValues(L"new"), 1);
    loaded.failingCall = k;
    loaded.failure = failure;
    EXPECT_EQ(Load(&frontEnd_, &model_, &loaded), failure);
    EXPECT_EQ(loaded.calls.size(), static_cast<size_t>(k + 1));
    EXPECT_TRUE(model_.values == DistinctModelValues()) << "a failed load changes no value";
    EXPECT_EQ(frontEnd_.Version(), 0) << "nor the version";
    EXPECT_EQ(model_.commits, 0);
}

// The end of Range is exclusive, so k runs from 1 to 15: thirteen numbers, the name and the loop
// flag. Call 0 is left out because a failing version value does not end a pass.
INSTANTIATE_TEST_SUITE_P(Values, FailingValueTest, ::testing::Range(1, 16));

TEST_F(ArchiveTest, AFailingVersionValueEndsNothing) {
    StoreRecording stored;
    stored.failingCall = 0;
    EXPECT_EQ(Store(&frontEnd_, &model_, &stored), S_OK);
    EXPECT_EQ(stored.Names(), PassNames(1));

    StoreRecording loaded;
    // The store holds 0 but cannot deliver it. The version stays 1, and the loop flag is asked for
    // as well.
    HoldValues(&loaded, DistinctModelValues(), 0);
    loaded.failingCall = 0;
    EXPECT_EQ(Load(&frontEnd_, &model_, &loaded), S_OK);
    EXPECT_EQ(frontEnd_.Version(), 1);
    EXPECT_EQ(loaded.Names(), PassNames(1));
}

TEST_F(ArchiveTest, SuccessCodesOfTheStoreCountAsSuccess) {
    StoreRecording stored;
    // Every call answers S_FALSE, yet the pass returns plain S_OK: a store's success codes neither
    // end it nor become its result.
    stored.success = S_FALSE;
    EXPECT_EQ(Store(&frontEnd_, &model_, &stored), S_OK);
    EXPECT_EQ(stored.Names(), PassNames(1));

    StoreRecording loaded;
    HoldValues(&loaded, DistinctModelValues(), 1);
    loaded.success = S_FALSE;
    EXPECT_EQ(Load(&frontEnd_, &model_, &loaded), S_OK);
    EXPECT_EQ(loaded.Names(), PassNames(1));
    EXPECT_TRUE(model_.values == DistinctModelValues());
}

// ------------------------------------------------------- all or nothing

TEST_F(ArchiveTest, ALoadTheObjectCannotTakeChangesNothing) {
    model_.values = DistinctModelValues();
    model_.refuseLoads = true;
    StoreRecording loaded;
    HoldValues(&loaded, DistinctModelValues(L"new"), 0);
    // All values were read, but the object does not take them. The caller gets S_FALSE, and the
    // version 0 that was read is dropped along with the values.
    EXPECT_EQ(Load(&frontEnd_, &model_, &loaded), S_FALSE);
    EXPECT_TRUE(model_.values == DistinctModelValues());
    EXPECT_EQ(frontEnd_.Version(), 1);
}

TEST_F(ArchiveTest, AnObjectWithoutAScratchKeepsWhatAFailedLoadRead) {
    model_.loadInPlace = true;
    StoreRecording loaded;
    HoldValues(&loaded, DistinctModelValues(), 0);
    // Call 3 is numbers[2]. The two numbers before it have already been written into the model,
    // and numbers[2] keeps its default.
    loaded.failingCall = 3;
    EXPECT_EQ(Load(&frontEnd_, &model_, &loaded), E_FAIL);
    EXPECT_EQ(model_.values.numbers[0], 1000);
    EXPECT_EQ(model_.values.numbers[1], 1001);
    EXPECT_EQ(model_.values.numbers[2], kModelDefaults[2]);
    EXPECT_EQ(frontEnd_.Version(), 1) << "the version byte is the front end's and stays";
}

// ---------------------------------------------------------------- lifetime

ULONG References(IUnknown* object) {
    // Release returns the count that remains, so the pair leaves the object unchanged and tells
    // how many references it has. Such a count is fit for tests only.
    object->AddRef();
    return object->Release();
}

TEST_F(ArchiveTest, TheStoreAndItsStreamAreReleasedWhenTheArchiveEnds) {
    ComPtr<IStream> stream = StreamOf({});
    // The count before any archive exists, against which the later ones are measured.
    const ULONG alone = References(stream.Get());
    StoreRecording recording;
    {
        BYTE version = 1;
        // The archive takes over the new store, so the test does not delete it. The one reference
        // added to the stream is the store's.
        CKVArchive archive(new CKVStreamPersistence(stream.Get()), ARCHIVE_STORE, &version);
        EXPECT_EQ(References(stream.Get()), alone + 1);
        EXPECT_EQ(model_.Serialize(&archive), S_OK);
        EXPECT_EQ(References(stream.Get()), alone + 1) << "not before the archive ends";

        CKVArchive recorded(new RecordingStore(&recording), ARCHIVE_STORE, &version);
        EXPECT_FALSE(recording.deleted);
    }
    EXPECT_EQ(References(stream.Get()), alone);
    EXPECT_TRUE(recording.deleted);
}

// A store that throws from the version exchange, as the settings-file store
// may when its document cannot be made, is still released.
TEST_F(ArchiveTest, TheArchiveOwnsTheStoreFromItsFirstMoment) {
    StoreRecording recording;
    recording.failingCall = 0;
    recording.throwFailure = true;
    recording.failure = CO_E_NOTINITIALIZED;
    try {
        BYTE version = 1;
        CKVArchive archive(new RecordingStore(&recording), ARCHIVE_STORE, &version);
        // Reached only if the constructor returns. It throws while exchanging the version, so the
        // archive's own destructor does not run, and the store is released only if something
        // inside already owned it.
        ADD_FAILURE() << "no throw";
    } catch (const CKVHRFailedException& failure) {
        EXPECT_EQ(failure.m_hr, CO_E_NOTINITIALIZED);
    }
    EXPECT_TRUE(recording.deleted);

    StoreRecording throughFrontEnd;
    throughFrontEnd.failingCall = 0;
    throughFrontEnd.throwFailure = true;
    throughFrontEnd.failure = CO_E_NOTINITIALIZED;
    // The front end turns the exception into its HRESULT. Unlike a failure returned for the
    // version value, which is passed over, a thrown one ends the pass.
    EXPECT_EQ(Store(&frontEnd_, &model_, &throughFrontEnd), CO_E_NOTINITIALIZED) << "nothing thrown out";
    EXPECT_TRUE(throughFrontEnd.deleted);
}

TEST_F(ArchiveTest, AnArchiveWithoutAStoreExchangesNothing) {
    // 7 is a version no other test uses, so it can only have come from this variable. Without a
    // store, neither direction changes it.
    BYTE version = 7;
    CKVArchive load(nullptr, ARCHIVE_LOAD, &version);
    CKVArchive store(nullptr, ARCHIVE_STORE, &version);
    EXPECT_EQ(load.Version, 7);
    EXPECT_EQ(version, 7);
    EXPECT_FALSE(load.Store);
}

}  // namespace
