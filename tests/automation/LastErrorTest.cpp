// The last toolkit result and its text: the table of the toolkit's
// messages, the text an object reports for the code its save left, and a
// text that several threads refresh at once.
#include <climits>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ComInit.h"
#include "InProcessKeeper.h"
#include "filter/ToolkitErrorTexts.h"

namespace {

struct TextCase {
    int code;
    const wchar_t* text;  // nullptr: no text
};

const TextCase kTextCases[] = {
    {0, L"General failure"},
    {-1, L"Not enough memory available"},
    {-5, L"Error writing file"},
    {-12, L"Image format recognized, but sub-type not supported"},
    {-16, L"Feature not available"},
    {-20, nullptr},  // an empty slot
    {-21, L"Invalid QFactor specified"},
    {-27, L"Invalid bits/pixel"},
    {-692, nullptr},  // past the table
    {-1482, nullptr},
    {INT_MIN, nullptr},
    {1, nullptr},  // success has no toolkit message
    {INT_MAX, nullptr},
};

TEST(ToolkitErrorTextTest, SlotsOfTheNegatedCode) {
    for (const TextCase& c : kTextCases) {
        const wchar_t* text = ToolkitErrorText(c.code);
        if (c.text) {
            EXPECT_STREQ(text, c.text) << "code " << c.code;
        } else {
            EXPECT_TRUE(text == nullptr || text[0] == L'\0') << "code " << c.code;
        }
    }
    // "KOVA Error: " and any text fit the object's 256-unit field.
    for (int code = 0; code > -kToolkitErrorTextCount; --code) {
        const wchar_t* text = ToolkitErrorText(code);
        if (text) {
            EXPECT_LE(wcslen(text), 83u) << "code " << code;
        }
    }
}

const wchar_t kSuccess[] = L"SUCCESS";
const char kJ2kDefaults[] = "K_GetDefaultJ2KOptions";

class LastErrorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(keeper_.Created()); }

    // A single-file save that the toolkit answers with `code` at its first
    // call, the JPEG 2000 defaults.
    void FailedSave(int code) {
        if (!keeper_.FailToolkitCall(kJ2kDefaults, code, 1)) GTEST_SKIP() << "no toolkit with test hooks is bound";
        BYTE frame[4] = {};
        EXPECT_EQ(keeper_.Object()->SaveFrame(frame, sizeof(frame), 0), E_FAIL);
    }

    long Code() {
        long code = 0;
        EXPECT_EQ(keeper_.Automation()->get_LastErrorCode(&code), S_OK);
        return code;
    }

    std::wstring AskText() {
        BSTR text = nullptr;
        EXPECT_EQ(keeper_.Automation()->get_LastErrorString(&text), S_OK);
        std::wstring copy = text ? text : L"<null>";
        SysFreeString(text);
        return copy;
    }

    std::wstring StoredText() const { return keeper_.Object()->LastErrorText(); }

    ComInit com_;
    InProcessKeeper keeper_;
};

struct CodeCase {
    const char* name;
    int code;
    const wchar_t* text;
};

const CodeCase kCodeCases[] = {
    {"GeneralFailure", 0, L"KOVA Error: General failure"},
    {"WriteError", -5, L"KOVA Error: Error writing file"},
    {"EmptySlot", -20, L"KOVA Error: Internal Error -20 - call KOVA"},
    {"BitsPerPixelText", -27, L"KOVA Error: Invalid bits/pixel"},
    {"PastTheTable", -692, L"KOVA Error: Internal Error -692 - call KOVA"},
    {"NoKernelEntry", -1482, L"KOVA Error: Internal Error -1482 - call KOVA"},
};

class LastErrorCodeTest : public LastErrorTest, public ::testing::WithParamInterface<CodeCase> {};

// The text follows the code when it is asked for, and a reset brings
// "SUCCESS" back at the next question.
TEST_P(LastErrorCodeTest, TextOfTheCodeTheSaveLeft) {
    const CodeCase& c = GetParam();
    EXPECT_EQ(Code(), 1);
    EXPECT_EQ(AskText(), kSuccess);

    ASSERT_NO_FATAL_FAILURE(FailedSave(c.code));
    if (IsSkipped()) return;
    EXPECT_EQ(Code(), c.code);
    EXPECT_EQ(StoredText(), kSuccess) << "not refreshed before it is asked for";
    EXPECT_EQ(AskText(), c.text);
    EXPECT_EQ(StoredText(), c.text);

    EXPECT_EQ(keeper_.Automation()->ResetErrorCode(), S_OK);
    EXPECT_EQ(Code(), 1);
    EXPECT_EQ(StoredText(), c.text);
    EXPECT_EQ(AskText(), kSuccess);
}

INSTANTIATE_TEST_SUITE_P(Automation, LastErrorCodeTest, ::testing::ValuesIn(kCodeCases),
                         [](const ::testing::TestParamInfo<CodeCase>& info) { return info.param.name; });

// Readers refresh and copy the text while another thread keeps changing
// the code: every copy is one whole text.
TEST_F(LastErrorTest, TextIsNeverTorn) {
    if (!keeper_.FailToolkitCall(kJ2kDefaults, -5, 0)) GTEST_SKIP() << "no toolkit with test hooks is bound";
    const int codes[] = {-5, -20};
    const std::wstring whole[] = {kSuccess, L"KOVA Error: Error writing file",
                                  L"KOVA Error: Internal Error -20 - call KOVA"};
    volatile LONG stop = 0;
    volatile LONG torn = 0;
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            while (!stop) {
                BSTR text = nullptr;
                const HRESULT result = keeper_.Automation()->get_LastErrorString(&text);
                const std::wstring copy = text ? text : L"";
                SysFreeString(text);
                if (result != S_OK || (copy != whole[0] && copy != whole[1] && copy != whole[2])) {
                    InterlockedIncrement(&torn);
                }
            }
        });
    }
    BYTE frame[4] = {};
    for (int round = 0; round < 20000; ++round) {
        keeper_.FailToolkitCall(kJ2kDefaults, codes[round % 2], 1);
        keeper_.Object()->SaveFrame(frame, sizeof(frame), 0);
        keeper_.Automation()->ResetErrorCode();
    }
    InterlockedExchange(&stop, 1);
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(torn, 0);
}

}  // namespace
