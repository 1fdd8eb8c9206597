// Pause without an output name: a temporary name in the temporary
// directory, taken at once or after the user's yes.
#include <string>

#include <gtest/gtest.h>

#include <dshow.h>

#include <comsupport/ComPtr.h>

#include "ComInit.h"
#include "DialogAnswerer.h"
#include "TextConversion.h"
#include "filter/KVFrmKeep.h"

using comsupport::ComPtr;

namespace {

// The filter stands alone here, with no graph and no name stored by SetUp. Each test sets
// useTempFileName, gives a name or scripts an answer, then changes the state directly on the
// filter.
class TemporaryNameTest : public ::testing::Test {
protected:
    void SetUp() override {
        HRESULT hr = S_OK;
        CUnknown* object = CKVFrmKeep::CreateInstance(nullptr, &hr);
        ASSERT_TRUE(object);
        ASSERT_EQ(object->NonDelegatingQueryInterface(IID_IBaseFilter, filter_.ReleaseAndGetVoidAddress()), S_OK);
        keeper_ = static_cast<CKVFrmKeep*>(object);
        GetTempPathW(MAX_PATH, tempDirectory_);
    }
    void TearDown() override {
        if (filter_) filter_->Stop();
    }

    bool IsTemporaryName(const wchar_t* name) const {
        const size_t length = wcslen(tempDirectory_);
        return wcsncmp(name, tempDirectory_, length) == 0 && wcsncmp(name + length, L"KV", 2) == 0;
    }

    ComInit com_;
    ComPtr<IBaseFilter> filter_;
    CKVFrmKeep* keeper_ = nullptr;
    wchar_t tempDirectory_[MAX_PATH] = {};
};

TEST_F(TemporaryNameTest, TakenWithoutAskingWhenAllowed) {
    keeper_->Settings().useTempFileName = 1;
    // Nothing should be asked here. The scripted No makes an unexpected question fail Pause as
    // well as show up in the count.
    DialogAnswerer answerer({}, Press(IDNO), DialogThreads::Calling);
    ASSERT_EQ(filter_->Pause(), S_OK);
    EXPECT_EQ(answerer.SeenCount(), 0u);
    EXPECT_TRUE(IsTemporaryName(keeper_->GetBaseName())) << "name " << keeper_->GetBaseName();
    // Only the name was wanted: the file the request made is gone.
    EXPECT_EQ(GetFileAttributesW(keeper_->GetBaseName()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(TemporaryNameTest, RefusedAnswerFailsPauseAndKeepsNoName) {
    keeper_->Settings().useTempFileName = 0;
    DialogAnswerer answerer({}, Press(IDNO), DialogThreads::Calling);
    EXPECT_EQ(filter_->Pause(), E_FAIL);
    ASSERT_EQ(answerer.SeenCount(), 1u);
    const SeenDialog box = answerer.Seen()[0];
    EXPECT_EQ(box.caption, L"hKey File");
    const std::wstring start = L"No output file assigned.\nDo you want to use the following temp file instead:\n";
    EXPECT_EQ(box.text.compare(0, start.size(), start), 0) << Narrow(box.text);
    // The text after the fixed opening is the proposed name, so the check starts start.size()
    // units in.
    EXPECT_TRUE(IsTemporaryName(box.text.c_str() + start.size()));
    // The name was made for the question only; without a yes it must not be stored.
    EXPECT_STREQ(keeper_->GetBaseName(), L"");
    // Starting from State_Running means the check below cannot pass unless GetState really writes
    // State_Stopped.
    FILTER_STATE state = State_Running;
    filter_->GetState(0, &state);
    EXPECT_EQ(state, State_Stopped);
}

TEST_F(TemporaryNameTest, YesTakesTheNameAndPauses) {
    keeper_->Settings().useTempFileName = 0;
    DialogAnswerer answerer({}, Press(IDYES), DialogThreads::Calling);
    EXPECT_EQ(filter_->Pause(), S_OK);
    ASSERT_EQ(answerer.SeenCount(), 1u);
    EXPECT_TRUE(IsTemporaryName(keeper_->GetBaseName()));
    // The stored name must be the one the user was shown, not a second one made after the answer.
    EXPECT_NE(answerer.Seen()[0].text.find(keeper_->GetBaseName()), std::wstring::npos);
}

TEST_F(TemporaryNameTest, DirectRunFromStoppedGetsTheNameToo) {
    keeper_->Settings().useTempFileName = 1;
    // Run on a stopped filter goes through the work of Pause first, so the name is settled before
    // writing starts.
    ASSERT_EQ(filter_->Run(0), S_OK);
    EXPECT_TRUE(IsTemporaryName(keeper_->GetBaseName()));
    EXPECT_TRUE(keeper_->IsWritingActive());
    // The current output name of the sequence is that name.
    EXPECT_STREQ(keeper_->GetCurrentName(), keeper_->GetBaseName());
}

TEST_F(TemporaryNameTest, NameGivenMeansNoTemporaryName) {
    keeper_->Settings().useTempFileName = 0;
    ASSERT_EQ(keeper_->StoreFileName(L"C:\\out\\mine.bmp"), S_OK);
    DialogAnswerer answerer({}, Press(IDNO), DialogThreads::Calling);
    EXPECT_EQ(filter_->Pause(), S_OK);
    EXPECT_EQ(answerer.SeenCount(), 0u);
    EXPECT_STREQ(keeper_->GetBaseName(), L"C:\\out\\mine.bmp");
    // While a sequence is written the name cannot change.
    ASSERT_EQ(filter_->Run(0), S_OK);
    // S_FALSE is a success code, so SUCCEEDED would not notice this refusal; callers must compare
    // with S_OK. Stop ends the sequence and lifts the block.
    EXPECT_EQ(keeper_->StoreFileName(L"C:\\out\\other.bmp"), S_FALSE);
    ASSERT_EQ(filter_->Stop(), S_OK);
    EXPECT_EQ(keeper_->StoreFileName(L"C:\\out\\other.bmp"), S_OK);
}

// A Run from stopped whose Pause fails (no name, no temporary name, the user
// says no) starts no sequence: the name can still be set.
TEST_F(TemporaryNameTest, AFailedRunFromStoppedStartsNothing) {
    keeper_->Settings().useTempFileName = 0;
    DialogAnswerer answerer({}, Press(IDNO), DialogThreads::Calling);
    // The failure code of the inner Pause comes out of Run unchanged.
    EXPECT_EQ(filter_->Run(0), E_FAIL);
    FILTER_STATE state = State_Running;
    EXPECT_EQ(filter_->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
    EXPECT_FALSE(keeper_->IsWritingActive());
    // S_OK, where an open sequence would give S_FALSE, is the proof that none was started.
    EXPECT_EQ(keeper_->StoreFileName(L"C:\\out\\mine.bmp"), S_OK);
}

}  // namespace
