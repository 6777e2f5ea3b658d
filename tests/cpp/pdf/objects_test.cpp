/*
 * Pins the exact text and bytes that the PDF object layer produces. The table tests run the
 * formatters and escapers on plain values; the writer tests send whole objects to a sink. The
 * writers share two pieces of caller state with it: a running file position, and an offset table
 * indexed by object number. Position and sink must move together, since the recorded offsets are
 * read from the position.
 */
#include "pdf/objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sink_support.h"

namespace qv::pdf {
namespace {

// Values count thousandths, so 1500 gives "1.5": trailing zeros go, and so does a bare point. The
// int64 minimum is listed because negating it to print the digits would overflow.
TEST(FormatMilli, Table) {
  const std::pair<std::int64_t, std::string_view> cases[] = {
      {0, "0"},          {1000, "1"},       {-1000, "-1"},     {1, "0.001"},          {-999, "-0.999"},
      {100, "0.1"},      {1500, "1.5"},     {10, "0.01"},      {-5, "-0.005"},        {123456, "123.456"},
      {12000, "12"},     {-3000, "-3"},     {595280, "595.28"}, {841890, "841.89"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775.808"},
  };
  for (const auto& [m, text] : cases) EXPECT_EQ(format_milli(m), text) << m;
}

// Rounding is to three decimals, with halves going away from zero: 0.0625 is exact in binary, so
// 62.5 thousandths is a true tie and gives 0.063. NaN and the infinities become "0", since PDF has
// no syntax for them, and a negative zero loses its sign.
TEST(FormatPdfNumber, Table) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::pair<float, std::string_view> cases[] = {
      {std::nanf(""), "0"}, {inf, "0"},          {-inf, "0"},          {0.5f, "0.5"},
      {0.0625f, "0.063"},   {-0.0625f, "-0.063"}, {1.0f, "1"},          {0.2f, "0.2"},
      {0.0004f, "0"},       {-0.0f, "0"},         {1.2345f, "1.235"},   {0.9999f, "1"},
      {2.0f / 3.0f, "0.667"}, {-0.0005f, "-0.001"}, {1e-12f, "0"},
      // Beyond the fixed-point range the value saturates.
      {1e10f, "2147483648"},  {-1e10f, "-2147483648"}, {1e9f, "1000000000"},
  };
  for (const auto& [x, text] : cases) EXPECT_EQ(format_pdf_number(x), text) << x;
}

// Raw line ends must be escaped because a PDF reader turns an unescaped CR inside a literal string
// into LF. Tabs and bytes above ASCII pass through unchanged.
TEST(EscapePdfString, Table) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a(b)c\\d", "a\\(b\\)c\\\\d"},
      {"tab\there", "tab\there"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"line\nbreak\r", "line\\nbreak\\r"},
      {")(", "\\)\\("},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(escape_pdf_string(in), out) << in;
}

// One character outside ASCII switches the whole string to UTF-16BE hex, its ASCII letters
// included. The emoji U+1F600 leaves 0xF600 after subtracting 0x10000, which splits into D83D and
// DE00.
TEST(PdfTextString, AsciiIsLiteralOtherTextIsUtf16WithBom) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Report", "(Report)"},
      {"a(b)", "(a\\(b\\))"},
      {"", "()"},
      {"\xC3\xA9t\xC3\xA9", "<FEFF00E9007400E9>"},           // été
      {"\xF0\x9F\x98\x80", "<FEFFD83DDE00>"},                  // emoji: surrogate pair
      {"\xE6\x97\xA5\xE6\x9C\xAC", "<FEFF65E5672C>"},          // Japanese
      {"bad\xFF", "<FEFF006200610064FFFD>"},                   // malformed UTF-8 byte
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(pdf_text_string(in), out) << in;
}

// The "Span" fallback applies after NULs are dropped, so a lone NUL ends up there too. Those
// inputs give their length explicitly, as a plain literal would end at the NUL.
TEST(EscapePdfName, Table) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"P", "P"},          {"Heading 1", "Heading#201"}, {"", "Span"},
      {"\xC3\xA9", "#C3#A9"}, {"Table_Cell", "Table#5FCell"}, {"a-b/c", "a-b#2Fc"},
      // No name may hold a NUL, not even escaped.
      {std::string_view("a\0b", 3), "ab"}, {std::string_view("\0", 1), "Span"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(escape_pdf_name(in), out) << in;
}

TEST(WriteObject, FramesTheBodyAndRecordsTheOffset) {
  MemorySink sink;
  std::uint64_t pos = 100;
  std::vector<std::uint64_t> offsets(8, 0);
  ASSERT_TRUE(write_object(sink, pos, offsets, 7, "<< >>"));
  EXPECT_EQ(offsets[7], 100u);
  // The three pieces add 8 + 5 + 8 = 21 bytes to the starting 100.
  EXPECT_EQ(pos, 121u);
  EXPECT_EQ(std::string(sink.bytes().begin(), sink.bytes().end()), "7 0 obj\n<< >>\nendobj\n");
  // A number beyond the table is written but not recorded.
  ASSERT_TRUE(write_object(sink, pos, offsets, 9, "null"));
  EXPECT_EQ(offsets.size(), 8u);
}

TEST(WriteStreamObject, DictionaryFromTrimmedExtraEntries) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "1 0 obj\n<< /Length 3 >>\nstream\nabc\nendstream\nendobj\n"},
      {"  \t ", "1 0 obj\n<< /Length 3 >>\nstream\nabc\nendstream\nendobj\n"},
      {" /N 3 ", "1 0 obj\n<< /N 3 /Length 3 >>\nstream\nabc\nendstream\nendobj\n"},
  };
  for (const auto& [extra, expected] : cases) {
    MemorySink sink;
    std::uint64_t pos = 0;
    std::vector<std::uint64_t> offsets(2, 0);
    const std::string_view data = "abc";
    ASSERT_TRUE(write_stream_object(sink, pos, offsets, 1, extra,
                                    {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}));
    EXPECT_EQ(std::string(sink.bytes().begin(), sink.bytes().end()), expected);
    // Holds because the position started at 0.
    EXPECT_EQ(pos, expected.size());
  }
}

TEST(WriteObject, SinkFailureStopsAfterTheWrittenPieces) {
  // The sink takes the "7 0 obj\n" piece, two bytes at a time, then nothing.
  testing::LimitedSink refusing(8, 2);
  std::uint64_t pos = 100;
  std::vector<std::uint64_t> offsets(8, 0);
  const auto st = write_object(refusing, pos, offsets, 7, "<< >>");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "failed to write whole buffer");
  // The offset is recorded before the first write, so it is set even though the object was never
  // completed.
  EXPECT_EQ(offsets[7], 100u);
  // Only the 8 bytes of the header piece are counted.
  EXPECT_EQ(pos, 108u);

  // Here the sink reports an error of its own, which must come through unchanged and leave the
  // position alone.
  testing::LimitedSink failing(0, SIZE_MAX, true);
  pos = 0;
  const auto st2 = write_object(failing, pos, offsets, 7, "<< >>");
  ASSERT_FALSE(st2);
  EXPECT_EQ(st2.error().message, "disk full");
  EXPECT_EQ(pos, 0u);
}

}  // namespace
}  // namespace qv::pdf
