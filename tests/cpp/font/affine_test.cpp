#include "font/affine.h"

#include <gtest/gtest.h>

namespace qv::font {
namespace {

TEST(AffineConcat, AppliesTheSecondMatrixFirst) {
  const Affine identity{1, 0, 0, 1, 0, 0};
  const Affine translate{1, 0, 0, 1, 10, 20};
  const Affine scale{2, 0, 0, 2, 0, 0};
  const Affine skew{1, 0.5f, 0.25f, 1, 3, -4};
  EXPECT_EQ(affine_concat(identity, skew), skew);
  EXPECT_EQ(affine_concat(skew, identity), skew);
  EXPECT_EQ(affine_concat(translate, scale), (Affine{2, 0, 0, 2, 10, 20}));
  // Scaling after translating scales the translation too.
  EXPECT_EQ(affine_concat(scale, translate), (Affine{2, 0, 0, 2, 20, 40}));
  // (x, y) = (1, 0) through skew then translate+scale m = [2 0 0 2 10 20]:
  // skew gives (4, -3.5), m gives (18, 13).
  const Affine m{2, 0, 0, 2, 10, 20};
  const Affine r = affine_concat(m, skew);
  EXPECT_EQ(r[0] * 1 + r[4], 18.0f);
  EXPECT_EQ(r[1] * 1 + r[5], 13.0f);
}

}  // namespace
}  // namespace qv::font
