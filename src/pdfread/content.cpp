#include "pdfread/content.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <cstdlib>

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFTokenizer.hh>

namespace qv::pdfread {

namespace {

PdfOperand scalar(const QPDFTokenizer::Token& t) {
  PdfOperand o;
  switch (t.getType()) {
    case QPDFTokenizer::tt_integer: {
      o.kind = PdfObjectKind::Integer;
      errno = 0;
      const long long v = std::strtoll(t.getValue().c_str(), nullptr, 10);
      o.integer = v;
      if (errno == ERANGE) {  // too large for an integer: read as a real
        o.kind = PdfObjectKind::Real;
        o.real = static_cast<float>(std::strtod(t.getValue().c_str(), nullptr));
      }
      break;
    }
    case QPDFTokenizer::tt_real: {
      o.kind = PdfObjectKind::Real;
      const double d = std::strtod(t.getValue().c_str(), nullptr);
      o.real = std::isfinite(d) ? static_cast<float>(d) : 0.0f;
      if (!std::isfinite(o.real)) o.real = 0.0f;
      break;
    }
    case QPDFTokenizer::tt_name:
      o.kind = PdfObjectKind::Name;
      o.bytes = t.getValue().empty() ? std::string() : t.getValue().substr(1);
      break;
    case QPDFTokenizer::tt_string: o.kind = PdfObjectKind::String, o.bytes = t.getValue(); break;
    case QPDFTokenizer::tt_bool: o.kind = PdfObjectKind::Boolean, o.boolean = t.getValue() == "true"; break;
    default: o.kind = PdfObjectKind::Null; break;
  }
  return o;
}

// An open array or dictionary being filled.
struct Frame {
  PdfOperand value;
  bool dictionary = false;
};

void add_to(std::vector<Frame>& open, std::vector<PdfOperand>& operands, PdfOperand v) {
  if (open.empty()) {
    operands.push_back(std::move(v));
    return;
  }
  // Dictionaries collect alternating keys and values in `items` and pair
  // them when they close.
  open.back().value.items.push_back(std::move(v));
}

// The bytes a push onto `v` adds to what it holds: nothing while it has
// room, else the growth of its block (the vector doubles).
template <typename T>
std::uint64_t growth(const std::vector<T>& v) {
  if (v.size() < v.capacity()) return 0;
  return std::max<std::uint64_t>(v.capacity(), 1) * sizeof(T);
}

PdfOperand close_dictionary(Frame f) {
  PdfOperand d;
  d.kind = PdfObjectKind::Dictionary;
  auto& items = f.value.items;
  for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
    if (!items[i].is_name()) continue;
    d.entries.push_back(PdfOperandEntry{std::move(items[i].bytes), std::move(items[i + 1])});
  }
  return d;
}

}  // namespace

ReadResult<std::vector<PdfOperation>> decode_content_operations(std::span<const std::uint8_t> content,
                                                                const ReadLimits& limits) {
  std::vector<PdfOperation> ops;
  try {
    // Read in place, not copied: the source only reads the bytes, and a
    // stream may be a quarter of a gigabyte.
    static unsigned char empty = 0;
    Buffer view(content.empty() ? &empty : const_cast<unsigned char*>(content.data()), content.size());
    auto input = std::make_shared<BufferInputSource>("content", &view, false);
    QPDFTokenizer tokenizer;
    tokenizer.allowEOF();
    std::vector<PdfOperand> operands;
    std::vector<Frame> open;
    // Every value read is held until the stream ends, so their number is
    // capped as the operations are.
    std::uint64_t values = 0;
    const auto too_many_values = [&] {
      return util::unexpected(PdfReadError{"content stream: more than " +
                                           std::to_string(limits.max_operands_per_stream) + " operands"});
    };
    // What the records held so far cost (their vectors' blocks and their
    // bytes), checked with each value.
    std::uint64_t held = 0;
    const auto target = [&]() -> const std::vector<PdfOperand>& {
      return open.empty() ? operands : open.back().value.items;
    };
    const auto hold = [&](std::uint64_t bytes) {
      held += bytes;
      return held <= limits.max_operation_bytes_per_stream;
    };
    const auto too_much_held = [&] {
      return util::unexpected(PdfReadError{"content stream: operations take more than " +
                                           std::to_string(limits.max_operation_bytes_per_stream) + " bytes"});
    };
    for (;;) {
      QPDFTokenizer::Token t = tokenizer.readToken(input, "content", true);
      switch (t.getType()) {
        case QPDFTokenizer::tt_eof: return ops;
        case QPDFTokenizer::tt_bad:
          return util::unexpected(PdfReadError{"content stream: " + t.getErrorMessage() + " at offset " +
                                               std::to_string(input->getLastOffset())});
        case QPDFTokenizer::tt_space:
        case QPDFTokenizer::tt_comment: break;
        case QPDFTokenizer::tt_array_open:
        case QPDFTokenizer::tt_dict_open: {
          if (open.size() >= limits.max_operand_depth) {
            return util::unexpected(PdfReadError{"content stream: operands nested deeper than " +
                                                 std::to_string(limits.max_operand_depth)});
          }
          if (++values > limits.max_operands_per_stream) return too_many_values();
          if (!hold(growth(target()))) return too_much_held();
          Frame f;
          f.dictionary = t.getType() == QPDFTokenizer::tt_dict_open;
          f.value.kind = f.dictionary ? PdfObjectKind::Dictionary : PdfObjectKind::Array;
          open.push_back(std::move(f));
          break;
        }
        case QPDFTokenizer::tt_array_close:
        case QPDFTokenizer::tt_dict_close: {
          const bool dict = t.getType() == QPDFTokenizer::tt_dict_close;
          if (open.empty() || open.back().dictionary != dict) break;  // stray delimiter: ignored
          Frame f = std::move(open.back());
          open.pop_back();
          if (dict && !hold(f.value.items.size() / 2 * sizeof(PdfOperandEntry))) return too_much_held();
          add_to(open, operands, dict ? close_dictionary(std::move(f)) : std::move(f.value));
          break;
        }
        case QPDFTokenizer::tt_brace_open:
        case QPDFTokenizer::tt_brace_close: break;  // PostScript calculator braces: not content operands
        case QPDFTokenizer::tt_word: {
          if (!open.empty()) {
            // An operator inside an array is a damaged stream; keep the word
            // as a null so the array keeps its length.
            if (++values > limits.max_operands_per_stream) return too_many_values();
            if (!hold(growth(target()))) return too_much_held();
            add_to(open, operands, PdfOperand{});
            break;
          }
          if (ops.size() >= limits.max_operations_per_stream) {
            return util::unexpected(PdfReadError{"content stream: more than " +
                                                 std::to_string(limits.max_operations_per_stream) + " operations"});
          }
          const std::string& word = t.getValue();
          if (word == "ID") {
            // Skip the single white-space byte after ID, then the image data
            // up to EI, which the tokenizer returns as one token.
            char c = 0;
            input->read(&c, 1);
            tokenizer.expectInlineImage(input);
            QPDFTokenizer::Token image = tokenizer.readToken(input, "content", true);
            (void)image;
            operands.clear();
            // The EI that follows is read as an ordinary operator and dropped below.
            break;
          }
          if (word == "BI" || word == "EI") {
            operands.clear();
            break;
          }
          if (!hold(growth(ops) + word.size())) return too_much_held();
          ops.push_back(PdfOperation{word, std::move(operands)});
          operands.clear();
          break;
        }
        default:
          if (++values > limits.max_operands_per_stream) return too_many_values();
          if (!hold(growth(target()) + t.getValue().size())) return too_much_held();
          add_to(open, operands, scalar(t));
          break;
      }
    }
  } catch (const std::bad_alloc&) {
    throw;  // out of memory is reported as such, not as a file's fault
  } catch (const std::exception& e) {
    return util::unexpected(PdfReadError{std::string("content stream: ") + e.what()});
  }
}

}  // namespace qv::pdfread
