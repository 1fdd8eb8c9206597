// The year put into texts: buffers of every size around the result with
// guard units on both sides, texts without "%d", and a dialog control's text.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/win32/YearText.h"

namespace {

constexpr wchar_t kGuard = 0xBEEF;
constexpr wchar_t kUntouched = 0x2A2A;

struct YearCase {
    const char* name;
    std::wstring text;
    std::wstring result;  // what a large enough buffer receives
    int answer;
};

// clang-format off
const YearCase kYearCases[] = {
    {"Middle", L"A%dB", L"A2021B", 0},
    {"OnlyTheMark", L"%d", L"2021", 0},
    {"OnlyTheFirst", L"%d-%d", L"2021-%d", 0},
    {"Notice", L"\u00A9 %d KOVA", L"\u00A9 2021 KOVA", 0},
    {"NoMark", L"no year", L"no year", 1},
    {"PercentAlone", L"100% d", L"100% d", 1},
    {"Empty", L"", L"", 1},
};
// clang-format on

class InsertYearTest : public ::testing::TestWithParam<YearCase> {};

// Every output size from none to more than needed: the result is written
// whole or not at all, never past the buffer.
TEST_P(InsertYearTest, WritesOnlyAWholeResult) {
    const YearCase& c = GetParam();
    const size_t needed = c.result.size() + 1;
    for (size_t units = 0; units <= needed + 2; ++units) {
        for (size_t oddByte = 0; oddByte <= 1; ++oddByte) {
            std::vector<wchar_t> buffer(units + 4, kUntouched);
            buffer[0] = buffer[1] = buffer[units + 2] = buffer[units + 3] = kGuard;
            const size_t bytes = units * sizeof(wchar_t) + oddByte;
            const int answer = InsertYear(c.text.c_str(), &buffer[2], bytes);
            const bool fits = units >= needed;
            EXPECT_EQ(answer, fits ? c.answer : 1) << units << " units";
            if (fits) {
                EXPECT_EQ(std::wstring(&buffer[2]), c.result) << units << " units";
            } else {
                for (size_t i = 2; i < units + 2; ++i) EXPECT_EQ(buffer[i], kUntouched) << units << " units";
            }
            for (size_t i : {size_t(0), size_t(1), units + 2, units + 3}) EXPECT_EQ(buffer[i], kGuard) << units;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, InsertYearTest, ::testing::ValuesIn(kYearCases),
                         [](const ::testing::TestParamInfo<YearCase>& info) { return info.param.name; });

TEST(InsertYearNullTest, MissingPointersWriteNothing) {
    wchar_t out[8] = {kUntouched};
    EXPECT_EQ(InsertYear(nullptr, out, sizeof(out)), 1);
    EXPECT_EQ(out[0], kUntouched);
    EXPECT_EQ(InsertYear(L"%d", nullptr, 100), 1);
}

// An edit control with id 100 in a window of the test's own.
class DialogItemTest : public ::testing::Test {
protected:
    static constexpr int kControl = 100;
    void SetUp() override {
        window_ =
            CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPED, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(window_);
        edit_ = CreateWindowExW(0, L"EDIT", L"", WS_CHILD, 0, 0, 100, 20, window_,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kControl)), nullptr, nullptr);
        ASSERT_TRUE(edit_);
        SendMessageW(edit_, EM_LIMITTEXT, 0, 0);
    }
    void TearDown() override {
        if (window_) DestroyWindow(window_);
    }
    std::wstring ControlText() const {
        wchar_t text[1024] = {};
        GetWindowTextW(edit_, text, 1024);
        return text;
    }
    HWND window_ = nullptr;
    HWND edit_ = nullptr;
};

TEST_F(DialogItemTest, TheControlGetsTheYear) {
    SetWindowTextW(edit_, L"\u00A9 %d KOVA");
    EXPECT_EQ(InsertYearInDialogItem(window_, kControl), S_OK);
    EXPECT_EQ(ControlText(), L"\u00A9 2021 KOVA");
    // Without a mark it stays as it is.
    EXPECT_EQ(InsertYearInDialogItem(window_, kControl), S_OK);
    EXPECT_EQ(ControlText(), L"\u00A9 2021 KOVA");
}

TEST_F(DialogItemTest, AControlWithoutTextFails) {
    EXPECT_EQ(InsertYearInDialogItem(window_, kControl), E_FAIL);
    EXPECT_EQ(InsertYearInDialogItem(window_, kControl + 1), E_FAIL);
}

TEST_F(DialogItemTest, AYearThatDoesNotFitLeavesTheText) {
    // 509 characters: the year makes 511, which fits; 510 would make 512.
    const std::wstring fits = std::wstring(507, L'x') + L"%d";
    SetWindowTextW(edit_, fits.c_str());
    EXPECT_EQ(InsertYearInDialogItem(window_, kControl), S_OK);
    EXPECT_EQ(ControlText(), std::wstring(507, L'x') + L"2021");

    const std::wstring tooLong = std::wstring(508, L'x') + L"%d";
    SetWindowTextW(edit_, tooLong.c_str());
    EXPECT_EQ(InsertYearInDialogItem(window_, kControl), S_OK);
    EXPECT_EQ(ControlText(), tooLong);
}

}  // namespace
