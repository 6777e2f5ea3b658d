#pragma once
// The bottom layer of the writer: object framing with the offset table, and
// the text forms of numbers, strings and names.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/geometry.h"
#include "pdf/sink.h"
#include "util/io_error.h"
#include "util/result.h"

namespace qv::pdf {

// A count of thousandths as a PDF number: at most three decimals, trailing
// zeros and point dropped, "0" for zero, never "-0" (1500 -> 1.5, -5 -> -0.005).
std::string format_milli(std::int64_t milli);
void append_milli(std::string& out, std::int64_t milli);

// A length: its thousandths of a point, rounded half away from zero.
inline std::string format_pt(canvas::Pt p) { return format_milli(p.to_milli()); }

// A float through the Pt fixed point and then thousandths (0.0625 -> 0.063);
// NaN and infinities give "0", magnitudes beyond the Pt range saturate.
std::string format_pdf_number(float x);

// The body of a literal string: \n \r \( \) \\ escaped, every other byte
// copied unchanged.
std::string escape_pdf_string(std::string_view text);

// A complete text-string token for document-level texts (titles, languages,
// names, alternate texts): a literal "(...)" for plain ASCII, otherwise
// UTF-16BE with a byte-order mark as a hexadecimal string "<FEFF...>", so
// readers never show the UTF-8 bytes as PDFDocEncoding.
std::string pdf_text_string(std::string_view text);

// The body of a name: ASCII letters, digits and '-' kept, NUL bytes (which
// no name may hold, escaped or not) dropped, every other byte as #XX
// (upper-case hex); an empty result becomes "Span".
std::string escape_pdf_name(std::string_view text);

// Keys for names from outside text within one dictionary: the escaped name,
// with "-2", "-3", ... appended when an earlier, different name already has
// that key (an empty name and "Span", or names that differ only in NUL
// bytes). The same name always gets the same key.
class UniqueNameKeys {
 public:
  const std::string& key_for(std::string_view name);

 private:
  std::map<std::string, std::string, std::less<>> by_name_;
  std::set<std::string, std::less<>> taken_;
};

// "N 0 obj\n" + body + "\nendobj\n". Records `pos` in offsets[n] when n is
// within the table; pos grows by each piece actually written. Pieces are
// separate writes, so large bodies are not copied.
util::Status<util::IoError> write_object(ByteSink& sink, std::uint64_t& pos,
                                         std::vector<std::uint64_t>& offsets, std::uint64_t n,
                                         std::string_view body);

// A stream object whose dictionary is the trimmed extra entries (if any) and
// /Length; the data are written unchanged.
util::Status<util::IoError> write_stream_object(ByteSink& sink, std::uint64_t& pos,
                                                std::vector<std::uint64_t>& offsets, std::uint64_t n,
                                                std::string_view extra, std::span<const std::uint8_t> data);

}  // namespace qv::pdf
