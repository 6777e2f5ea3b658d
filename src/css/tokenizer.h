#pragma once
// The tokenizer: CSS text to Tokens, after the CSS Syntax algorithms
// (input preprocessing, escapes, numbers, identifiers, url() and strings).
// It never fails: malformed input gives BadString, BadUrl or Delim tokens.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "css/token.h"

namespace qv::css {

struct TokenizeOptions {
  // Keep comments as Comment tokens (they are dropped otherwise).
  bool keep_comments = false;
};

// Reads the tokens of a text one at a time, without holding them all. The
// text must outlive the stream (a text that preprocessing changes is copied).
class TokenStream {
 public:
  explicit TokenStream(std::string_view css, const TokenizeOptions& options = {});

  // The next token; false at the end of the input.
  bool next(Token& token);

  // The reading position, and a return to a position that offset() gave
  // (reading from there again gives the same tokens).
  std::size_t offset() const { return pos_; }
  void seek(std::size_t offset) { pos_ = offset; }

 private:
  // A plain integer number, percentage or dimension at the reading
  // position, written into `token`; false (nothing read) for any other.
  bool plain_integer(Token& token);

  std::string owned_;      // the preprocessed text, when it differs from the input
  std::string_view text_;  // preprocessed
  TokenizeOptions options_;
  std::size_t pos_ = 0;
};

// All tokens of a text.
std::vector<Token> tokenize(std::string_view css, const TokenizeOptions& options = {});

// Reads a CSS number text ("12", "-1.5e3", ".5") as the tokenizer does:
// 32-bit float, clamped to the finite range. Absent when the whole text is
// not one number.
struct NumberText {
  float value = 0.0f;
  bool is_integer = false;
  std::int32_t int_value = 0;
};
std::optional<NumberText> read_number(std::string_view text);

}  // namespace qv::css
