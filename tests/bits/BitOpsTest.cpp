#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "bits/BitOps.h"

namespace {

using namespace modBitOps;

// Records what the routines report instead of showing it.
class BitOpsTest : public testing::Test {
protected:
  void SetUp() override {
    SetErrorReporter([this](std::string_view title, std::string_view text) {
      reports_.push_back(std::string(title) + " | " + std::string(text));
    });
  }
  void TearDown() override { SetErrorReporter({}); }

  std::vector<std::string> reports_;
};

TEST_F(BitOpsTest, SetClearAndTestSixteenBitValues) {
  int16_t value = 0;
  BitSetInteger(value, 15);
  EXPECT_EQ(value, -32768);
  EXPECT_TRUE(BitTestInteger(-32768, 15));
  value = -1;
  BitClearInteger(value, 15);
  EXPECT_EQ(value, 32767);
  value = 0x0100;
  BitClearInteger(value, 8);
  EXPECT_EQ(value, 0);
  BitSetInteger(value, 8);
  EXPECT_EQ(value, 0x0100);
  EXPECT_TRUE(BitTestInteger(0x0100, 8));
  EXPECT_FALSE(BitTestInteger(0x00FF, 8));
  EXPECT_TRUE(reports_.empty());
}

TEST_F(BitOpsTest, BitsOutsideTheWidthSelectNothing) {
  for (const uint8_t bit : {16, 17, 31, 255}) {
    int16_t value = 0x1234;
    BitSetInteger(value, bit);
    BitClearInteger(value, bit);
    EXPECT_EQ(value, 0x1234);
    EXPECT_FALSE(BitTestInteger(-1, bit));
  }
  EXPECT_FALSE(BitTestLong(-1, 32));
  EXPECT_FALSE(BitTestLong(-1, 255));
  EXPECT_TRUE(reports_.empty());
}

TEST_F(BitOpsTest, TestThirtyTwoBitValues) {
  EXPECT_TRUE(BitTestLong(536870912, 29));
  EXPECT_FALSE(BitTestLong(536870911, 29));
  for (const int32_t negative : {-1, -2147483647 - 1, -536870912}) {
    EXPECT_TRUE(BitTestLong(negative, 31)) << negative;
  }
  EXPECT_FALSE(BitTestLong(2147483647, 31));
}

struct Shift16 {
  int16_t value;
  uint8_t bits;
  int16_t expected;
};

TEST_F(BitOpsTest, ShiftsWithinSixteenBits) {
  for (const Shift16& s : {Shift16{1, 15, -32768}, Shift16{16384, 1, -32768}, Shift16{16384, 2, 0},
                           Shift16{-1, 4, -16}, Shift16{3, 14, -16384}, Shift16{1, 16, 0},
                           Shift16{1, 0, 1}, Shift16{-32768, 1, 0}}) {
    EXPECT_EQ(Shli(s.value, s.bits), s.expected) << s.value << " << " << int{s.bits};
  }
}

struct Shift32 {
  int32_t value;
  uint8_t bits;
  int32_t expected;
};

TEST_F(BitOpsTest, ShiftsWithinThirtyTwoBits) {
  for (const Shift32& s : {Shift32{1, 31, -2147483647 - 1}, Shift32{3, 31, -2147483647 - 1},
                           Shift32{2147483647, 1, -2}, Shift32{-1, 4, -16}, Shift32{5, 32, 0},
                           Shift32{-2147483647 - 1, 1, 0}, Shift32{1, 29, 536870912}}) {
    EXPECT_EQ(Shll(s.value, s.bits), s.expected) << s.value << " << " << int{s.bits};
  }
  EXPECT_TRUE(reports_.empty());
}

TEST_F(BitOpsTest, NarrowsToSixteenBits) {
  for (const auto& [value, expected] : std::vector<std::pair<int32_t, int16_t>>{
           {65535, -1}, {32768, -32768}, {70000, 4464}, {-65536, 0}, {-32769, 32767}, {5, 5}}) {
    EXPECT_EQ(LongToInt(value), expected) << value;
  }
}

TEST_F(BitOpsTest, ConvertsDoublesWithWrapAroundAndEvenRounding) {
  for (const auto& [value, expected] :
       std::vector<std::pair<double, int32_t>>{{4294967296.0, 0},
                                               {4294967295.0, -1},
                                               {2147483648.0, -2147483647 - 1},
                                               {-1.0, -1},
                                               {-4294967297.0, -1},
                                               {-2147483649.0, 2147483647},
                                               {10000000000.0, 1410065408},
                                               {2.5, 2},
                                               {3.5, 4},
                                               {-2.5, -2},
                                               {0.0, 0}}) {
    EXPECT_EQ(dblToLong(value), expected) << value;
  }
  EXPECT_TRUE(reports_.empty());
}

TEST_F(BitOpsTest, OverflowIsReportedUnderTheRoutineNameAndGivesZero) {
  EXPECT_EQ(dblToLong(2147483647.25), 0);
  EXPECT_EQ(dblToLong(std::numeric_limits<double>::infinity()), 0);
  EXPECT_EQ(dblToLong(std::nan("")), 0);
  EXPECT_EQ(reports_, std::vector<std::string>(3, "dblToLong | Error: 6. Overflow"));
}

} // namespace
