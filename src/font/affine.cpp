/*
 * Multiplies two affine matrices; n's translation goes through m's linear part before m's own
 * offset is added.
 */
#include "font/affine.h"

namespace qv::font {

Affine affine_concat(const Affine& m, const Affine& n) {
  const auto [ma, mb, mc, md, me, mf] = m;
  const auto [na, nb, nc, nd, ne, nf] = n;
  return {
      na * ma + nb * mc,
      na * mb + nb * md,
      nc * ma + nd * mc,
      nc * mb + nd * md,
      ne * ma + nf * mc + me,
      ne * mb + nf * md + mf,
  };
}

}  // namespace qv::font
