#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>

#include "pdfraster_support.h"
#include "pdfread/content.h"
#include "pdfread/reader.h"
#include "raster/pdf_interpret.h"

namespace qv::raster::pdftest {
namespace {

namespace cmd = canvas::cmd;

std::string repeated(std::string_view word, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out.append(word);
  return out;
}

template <typename T>
std::size_t count_of(const std::vector<canvas::Command>& commands) {
  return static_cast<std::size_t>(
      std::count_if(commands.begin(), commands.end(), [](const canvas::Command& c) { return c.is<T>(); }));
}

// A stream of q alone must not hold a copy of the graphics state per q:
// past the cap, q and its Q do nothing and the nesting stays balanced.
TEST(PdfRasterHostile, SavedStatesNestBoundedAndStayBalanced) {
  const std::size_t deep = kMaxPdfSaveDepth + 500;
  const std::string content = repeated("q ", deep) + "1 0 0 rg " + repeated("Q ", deep + 1) + "0 0 10 10 re f";
  auto doc = pdfread::PdfDocument::load(qv::testing::bytes_of(qv::testing::one_page_pdf(content, "<< >>")));
  ASSERT_TRUE(doc.has_value());
  PdfRasterCall call(*doc);
  auto ops = decode_pdf_content_operations(qv::testing::bytes_of(content));
  ASSERT_TRUE(ops.has_value());
  PdfGraphicsState state;
  std::vector<PdfGraphicsState> stack;
  std::vector<canvas::Command> commands;
  ASSERT_TRUE(interpret_pdf_content_stream(call, *ops, PdfRasterResources{}, 792, state, stack, commands));
  EXPECT_EQ(count_of<cmd::SaveState>(commands), kMaxPdfSaveDepth);
  // The one Q too many still restores, as on an empty stack.
  EXPECT_EQ(count_of<cmd::RestoreState>(commands), kMaxPdfSaveDepth + 1);
  EXPECT_TRUE(stack.empty());
  // The red set deep inside is undone: the square is black.
  const auto pages = render_pdf(qv::testing::one_page_pdf(content, "<< >>"), 72);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].at(5, 787), (Rgb{0, 0, 0}));
}

TEST(PdfRasterHostile, OperandsOfAStreamAreCapped) {
  pdfread::ReadLimits limits;
  limits.max_operands_per_stream = 5;
  struct Case {
    const char* content;
    bool ok;
  } cases[] = {
      {"1 2 3 4 re 5 w", true},
      {"[1 2] [3] TJ", true},  // two arrays and three numbers: five values
      {"[1 2] [3 4] TJ", false},
      {"1 2 3 4 5 6", false},  // operands without an operator count too
      {"[(a) Tj (b) (c) (d)] TJ", false},  // a stray operator kept as a null
  };
  for (const Case& c : cases) {
    auto ops = pdfread::decode_content_operations(qv::testing::bytes_of(c.content), limits);
    if (c.ok) {
      EXPECT_TRUE(ops.has_value()) << c.content;
    } else {
      ASSERT_FALSE(ops.has_value()) << c.content;
      EXPECT_EQ(ops.error().message, "content stream: more than 5 operands") << c.content;
    }
  }
}

}  // namespace
}  // namespace qv::raster::pdftest
