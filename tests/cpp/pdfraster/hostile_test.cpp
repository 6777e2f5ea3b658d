#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>

#include <zlib.h>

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

// The records a stream's operations hold are counted as they are made:
// many small operands and one long string alike stop at the byte budget,
// far below the operand cap.
TEST(PdfRasterHostile, OperationBytesOfAStreamAreCounted) {
  pdfread::ReadLimits limits;
  limits.max_operation_bytes_per_stream = 4096;
  const std::string many_numbers = repeated("1 ", 100) + "Td";
  const std::string many_operations = repeated("0 0 m ", 100);
  const std::string long_string = "(" + std::string(5000, 'a') + ") Tj";
  const std::string nested = "[" + repeated("[1] ", 100) + "] TJ";
  struct Case {
    const std::string& content;
    bool ok;
  } cases[] = {{"1 2 3 4 re f", true}, {many_numbers, false}, {many_operations, false}, {long_string, false},
               {nested, false}};
  for (const Case& c : cases) {
    auto ops = pdfread::decode_content_operations(qv::testing::bytes_of(c.content), limits);
    if (c.ok) {
      EXPECT_TRUE(ops.has_value()) << c.content;
    } else {
      ASSERT_FALSE(ops.has_value()) << c.content.substr(0, 20);
      EXPECT_EQ(ops.error().message, "content stream: operations take more than 4096 bytes");
    }
  }
}

// Pages that each draw the same content multiply a small file's cost: the
// commands of all pages are bounded in proportion to the file.
TEST(PdfRasterHostile, DrawCostOfAFileIsBoundedAcrossPages) {
  const std::string content = repeated("0 0 1 1 re\n", 150'000) + "f";
  std::string packed(compressBound(content.size()), '\0');
  uLongf packed_size = packed.size();
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                      reinterpret_cast<const Bytef*>(content.data()), content.size(), 9),
            Z_OK);
  packed.resize(packed_size);
  std::map<int, std::string> objs{{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                  {3, qv::testing::stream_object("/Filter /FlateDecode", packed)}};
  std::string kids;
  for (int i = 0; i < 6; ++i) {
    objs[10 + i] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20 20] /Contents 3 0 R >>";
    kids += std::to_string(10 + i) + " 0 R ";
  }
  objs[2] = "<< /Type /Pages /Kids [" + kids + "] /Count 6 >>";
  const std::string pdf = qv::testing::raw_pdf(objs);
  ASSERT_LT(pdf.size() * kPdfDrawCostPerInputByte, kMinPdfFileDrawCost);
  EXPECT_EQ(render_error(pdf, 72),
            "pdf raster error: more than " + std::to_string(kMinPdfFileDrawCost) + " draw commands in the file");
  // Five such pages are drawn.
  objs[2] = "<< /Type /Pages /Kids [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R] /Count 5 >>";
  EXPECT_EQ(render_pdf(qv::testing::raw_pdf(objs), 72).size(), 5u);
}

}  // namespace
}  // namespace qv::raster::pdftest
