// The skin's colours: readable text and a visible focus mark (WCAG AA).
#include <gtest/gtest.h>

#include "platform/Skin.h"

namespace {

using namespace qzr::platform;

TEST(ContrastRatioTest, SpansOneToTwentyOneEitherWayRound) {
  EXPECT_DOUBLE_EQ(ContrastRatio(Qt::black, Qt::white), 21.0);
  EXPECT_DOUBLE_EQ(ContrastRatio(Qt::white, Qt::black), 21.0);
  EXPECT_DOUBLE_EQ(ContrastRatio(QColor(0x77, 0x77, 0x77), QColor(0x77, 0x77, 0x77)), 1.0);
  // The grey of the reported fault: #BEBEBE text on #C0C0C0.
  EXPECT_LT(ContrastRatio(QColor(0xbe, 0xbe, 0xbe), QColor(0xc0, 0xc0, 0xc0)), 1.1);
}

struct ColourPair {
  const char* name;
  QColor front;
  QColor back;
  double least; // 4.5 for text, 3 for marks
};

class SkinContrast : public testing::TestWithParam<ColourPair> {};

TEST_P(SkinContrast, IsEnough) {
  const ColourPair& c = GetParam();
  EXPECT_GE(ContrastRatio(c.front, c.back), c.least) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Colours, SkinContrast,
    testing::Values(
        ColourPair{"TextOnThePictureTop", skin::kTextOnPicture, skin::kPictureTop, 4.5},
        ColourPair{"TextOnThePictureBottom", skin::kTextOnPicture, skin::kPictureBottom, 4.5},
        ColourPair{"DisabledFieldText", skin::kDisabledFieldText, skin::kDisabledField, 4.5},
        ColourPair{"CheckMarkInItsBox", skin::kIndicator, skin::kIndicatorBox, 3.0},
        ColourPair{"FocusMarkOnThePictureTop", skin::kAccent, skin::kPictureTop, 3.0},
        ColourPair{"FocusMarkOnThePictureBottom", skin::kAccent, skin::kPictureBottom, 3.0}),
    [](const auto& info) { return info.param.name; });

} // namespace
