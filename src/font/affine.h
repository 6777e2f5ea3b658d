#pragma once
// Products of 2x3 affine matrices [a b c d e f] in the PDF convention: a
// point (x, y) maps to (a*x + c*y + e, b*x + d*y + f).

#include <array>

namespace qv::font {

using Affine = std::array<float, 6>;

// n x m in single precision: the matrix that applies n first and then m.
// With m the current transformation and n the operand of a `cm` operator
// this is the new current transformation.
Affine affine_concat(const Affine& m, const Affine& n);

}  // namespace qv::font
