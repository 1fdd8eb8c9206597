// Aspect ratios: reduction, scaling a frame by a pixel aspect, pixel aspects
// from picture aspects, and the MPEG aspect codes.
#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "common/VideoRatios.h"

namespace {

template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    return "case" + std::to_string(info.index);
}

// -------------------------------------------------------------- ReduceRatio

struct ReduceCase {
    LONG x, y;
    LONG expectedX, expectedY;
};

// clang-format off
const ReduceCase kReduceCases[] = {
    {640, 480, 4, 3},
    {1920, 1080, 16, 9},
    {480, 480, 1, 1},
    {4, 8, 1, 2},             // the smaller divides both
    {6, 4, 3, 2},             // it does not: the common divisor
    {10000, 6735, 2000, 1347},
    {7, 13, 7, 13},           // coprime
    {1, 5, 1, 5},             // smaller part below 2 stays
    {0, 7, 0, 7},
    {-640, 480, -640, 480},   // negative parts stay
    {640, -480, 640, -480},
    {LONG_MAX, LONG_MAX, 1, 1},
};
// clang-format on

class ReduceRatioTest : public ::testing::TestWithParam<ReduceCase> {};

TEST_P(ReduceRatioTest, DividesByTheCommonDivisor) {
    const ReduceCase& c = GetParam();
    LONG x = c.x, y = c.y;
    ReduceRatio(&x, &y);
    EXPECT_EQ(x, c.expectedX);
    EXPECT_EQ(y, c.expectedY);
}

INSTANTIATE_TEST_SUITE_P(Ratios, ReduceRatioTest, ::testing::ValuesIn(kReduceCases), CaseName<ReduceCase>);

// ------------------------------------------------------------ ScaleToAspect

struct ScaleCase {
    LONG width, height, aspectX, aspectY;
    LONG expectedWidth, expectedHeight;
};

// clang-format off
const ScaleCase kScaleCases[] = {
    {352, 288, 10000, 6735, 523, 288},  // the width grows, rounded to nearest
    {352, 288, 6735, 10000, 352, 428},  // the height grows
    {720, 480, 1, 1, 720, 480},
    {720, 480, 5, 5, 720, 480},
    {720, 480, 0, 4, 720, -1},  // a zero part divides by zero: -1
    {720, 480, 4, 0, -1, 480},
    {LONG_MAX, 10, 2, 1, -1, 10},  // beyond 32 bits: -1, not a wrapped size
};
// clang-format on

class ScaleToAspectTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleToAspectTest, GrowsOneSide) {
    const ScaleCase& c = GetParam();
    LONG width = 0, height = 0;
    ScaleToAspect(&width, &height, c.width, c.height, c.aspectX, c.aspectY);
    EXPECT_EQ(width, c.expectedWidth);
    EXPECT_EQ(height, c.expectedHeight);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScaleToAspectTest, ::testing::ValuesIn(kScaleCases), CaseName<ScaleCase>);

// ------------------------------------------------------- ComputePixelAspect

struct PixelCase {
    LONG width, height, pictureX, pictureY;
    LONG expectedX, expectedY;
};

const PixelCase kPixelCases[] = {
    {720, 480, 4, 3, 8, 9},
    {640, 480, 4, 3, 1, 1},
    {720, 576, 16, 9, 64, 45},
    {720, 480, 720, 480, 1, 1},  // the picture aspect is the frame size
    {720, 480, 0, 3, 0, 2160},   // a zero part: nothing to reduce
    {720, -480, 4, 3, -1920, 2160},
    // Products beyond 32 bits are reduced without wrapping...
    {100000, 100000, 100000, 1, 100000, 1},
    // ...and a ratio that still does not fit comes as close as 32 bits allow.
    {1, LONG_MAX, LONG_MAX, 1, LONG_MAX, 1},
};

class ComputePixelAspectTest : public ::testing::TestWithParam<PixelCase> {};

TEST_P(ComputePixelAspectTest, ReducesHeightTimesXToWidthTimesY) {
    const PixelCase& c = GetParam();
    LONG x = 0, y = 0;
    ComputePixelAspect(&x, &y, c.width, c.height, c.pictureX, c.pictureY);
    EXPECT_EQ(x, c.expectedX);
    EXPECT_EQ(y, c.expectedY);
}

INSTANTIATE_TEST_SUITE_P(Aspects, ComputePixelAspectTest, ::testing::ValuesIn(kPixelCases), CaseName<PixelCase>);

// ------------------------------------------------- GetPictureAspectFromCode

struct PictureCodeCase {
    LONG width, height;
    BOOL mpeg2;
    int code;
    LONG expectedX, expectedY;
};

// clang-format off
const PictureCodeCase kPictureCodeCases[] = {
    {720, 480, TRUE, 3, 16, 9},
    {352, 288, TRUE, 3, 16, 9},
    {720, 576, TRUE, 2, 4, 3},
    {720, 576, TRUE, 4, 221, 100},
    {720, 480, TRUE, 1, 720, 480},  // square pixels: the frame size
    {720, 480, TRUE, 0, 720, 480},
    {720, 480, TRUE, 5, 720, 480},
    {720, 480, TRUE, -1, 720, 480},
    {352, 288, FALSE, 2, 523, 288},
    {352, 288, FALSE, 8, 375, 288},  // 10000 : 9375
    {352, 288, FALSE, 12, 352, 324},  // 10000 : 11250, the height grows
    {352, 288, FALSE, 1, 352, 288},
    {352, 288, FALSE, 0, 352, 288},
    {352, 288, FALSE, 15, 352, 288},
    {352, 288, FALSE, -1, 352, 288},
};
// clang-format on

class PictureAspectFromCodeTest : public ::testing::TestWithParam<PictureCodeCase> {};

TEST_P(PictureAspectFromCodeTest, MapsTheCode) {
    const PictureCodeCase& c = GetParam();
    LONG x = 0, y = 0;
    GetPictureAspectFromCode(c.width, c.height, &x, &y, c.mpeg2, c.code);
    EXPECT_EQ(x, c.expectedX);
    EXPECT_EQ(y, c.expectedY);
}

INSTANTIATE_TEST_SUITE_P(Codes, PictureAspectFromCodeTest, ::testing::ValuesIn(kPictureCodeCases),
                         CaseName<PictureCodeCase>);

// ------------------------------------------------------- GetAspectCodeRatio

struct CodeRatioCase {
    BOOL mpeg2;
    int code;
    BOOL expectedPixelAspect;
    LONG expectedX, expectedY;
};

// clang-format off
const CodeRatioCase kCodeRatioCases[] = {
    {TRUE, 2, FALSE, 4, 3},
    {TRUE, 3, FALSE, 16, 9},
    {TRUE, 4, FALSE, 221, 100},
    {TRUE, 0, TRUE, 1, 1},
    {TRUE, 1, TRUE, 1, 1},
    {TRUE, 5, TRUE, 1, 1},
    {TRUE, -1, TRUE, 1, 1},
    {FALSE, 0, TRUE, 1, 1},
    {FALSE, 1, TRUE, 1, 1},
    {FALSE, 2, TRUE, 10000, 6735},
    {FALSE, 5, TRUE, 10000, 8055},
    {FALSE, 8, TRUE, 10000, 9375},
    {FALSE, 11, TRUE, 10000, 10695},
    {FALSE, 12, TRUE, 10000, 11250},
    {FALSE, 14, TRUE, 10000, 12015},
    {FALSE, 15, TRUE, 1, 1},
    {FALSE, -1, TRUE, 1, 1},
};
// clang-format on

class AspectCodeRatioTest : public ::testing::TestWithParam<CodeRatioCase> {};

TEST_P(AspectCodeRatioTest, AnswersTheRatioAndItsKind) {
    const CodeRatioCase& c = GetParam();
    // Start from values no code gives, so that every output must be written.
    BOOL pixelAspect = 7;
    LONG x = -5, y = -5;
    GetAspectCodeRatio(&pixelAspect, &x, &y, c.mpeg2, c.code);
    EXPECT_EQ(pixelAspect, c.expectedPixelAspect);
    EXPECT_EQ(x, c.expectedX);
    EXPECT_EQ(y, c.expectedY);
}

INSTANTIATE_TEST_SUITE_P(Codes, AspectCodeRatioTest, ::testing::ValuesIn(kCodeRatioCases), CaseName<CodeRatioCase>);

}  // namespace
