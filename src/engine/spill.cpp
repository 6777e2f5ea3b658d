/*
 * Encodes canvas documents into a compact binary form and decodes them again, either in memory or
 * through temporary files in a directory owned by a store. A document is its page size, a page
 * count and one command list per page; a command is a tag byte followed by its fields, and forms
 * nest further command lists. The writer and the reader functions mirror each other field by
 * field, so a change of order or width on one side needs the same change on the other. Counts are
 * checked against the bytes left before memory is reserved, and the first error ends the whole
 * operation. A file is written once, and reading it back also deletes it.
 */
#include "engine/spill.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

#include "util/utf8.h"

namespace qv::engine {
namespace {

namespace fs = std::filesystem;
using util::IoError;
using util::IoErrorKind;
using Status = util::Status<IoError>;

// Serves as the fill level at which a file writer flushes and as the size of one file read. It is
// not part of the format, so changing it leaves the encoded bytes the same.
constexpr std::size_t kBufferSize = 8192;

// Used where the bytes were read but their content is wrong, unlike a failed system call or a file
// that ends early.
IoError invalid_data(std::string text) { return IoError{IoErrorKind::InvalidInput, std::move(text)}; }
IoError end_of_file() { return IoError{IoErrorKind::Other, "unexpected end of spill file"}; }

// Strips the value type from a failed result, so that an error from reading a float, say, can be
// returned from a function that gives a command. The result must hold an error when this is
// called.
template <class T>
util::Unexpected<IoError> fail(util::Result<T, IoError>&& r) {
  return util::unexpected(std::move(r).error());
}

// Spill tag of each command kind, in variant order.
constexpr std::array<std::uint8_t, canvas::kCommandKinds> kTags = {
    1,  2,  3,  4,  5,  41, 6,  7,  8,  9,  10, 11, 12, 13, 14, 42, 43, 15, 16, 17, 18, 19, 20,
    21, 22, 23, 24, 25, 26, 27, 28, 29, 40, 39, 30, 31, 34, 45, 35, 44, 32, 33, 36, 37, 38};

// Smallest encoded sizes, for bounding counts.
constexpr std::size_t kLengthBytes = 8;
// Three lengths of 8 bytes, three colour floats, the opacity float and one flag byte: 24 + 12 + 4
// + 1 = 41. Must follow the loop that writes the shadows, because too large a value here would
// refuse valid files.
constexpr std::size_t kShadowBytes = 3 * 8 + 3 * 4 + 4 + 1;
// Five floats of 4 bytes: the offset, three colour channels and the alpha.
constexpr std::size_t kStopBytes = 20;
// A page without commands is just its 32-bit command count.
constexpr std::size_t kPageBytes = 4;
// A command without fields is just its tag byte.
constexpr std::size_t kCommandBytes = 1;

// Returns the failed status from the enclosing function or lambda. The do-while wrapper makes it a
// single statement, so it can stand as the body of a for or an if without braces.
#define QV_TRY(expr)                         \
  do {                                       \
    if (auto st_ = (expr); !st_) return st_; \
  } while (0)

// Declares var with the value read, or returns the error from the enclosing function. It expands
// to several statements and declares two names, var and var_r, so it needs a block of its own and
// a name not yet used in that scope.
#define QV_READ(var, expr)                \
  auto var##_r = (expr);                  \
  if (!var##_r) return fail(std::move(var##_r)); \
  auto var = std::move(var##_r).value()

// --- writing ---

Status write_color(SpillWriter& out, const canvas::Color& c) {
  // The alpha is left out, so a colour read back keeps the default alpha. Gradient stops write
  // theirs separately after this call.
  QV_TRY(out.f32(c.r));
  QV_TRY(out.f32(c.g));
  return out.f32(c.b);
}

// Declared ahead because commands and forms recurse into each other: a list writes commands, and a
// form command writes a list.
Status write_commands(SpillWriter& out, const std::vector<canvas::Command>& commands, std::size_t depth);

// Shared by both form kinds, which have the same fields; the tag written before tells them apart.
template <class Form>
Status write_form(SpillWriter& out, const Form& c, std::size_t depth) {
  QV_TRY(out.string(c.resource_id));
  QV_TRY(out.length(c.width));
  QV_TRY(out.length(c.height));
  // A form at the depth limit keeps its id and size but is written with an empty command list.
  // This bounds the recursion and matches the reader, which accepts a form at exactly this depth
  // and refuses one a level deeper.
  if (depth >= kSpillMaxFormDepth) return out.count(0);
  return write_commands(out, c.commands, depth + 1);
}

Status write_command(SpillWriter& out, const canvas::Command& command, std::size_t depth) {
  namespace cmd = canvas::cmd;
  // The tag goes first because the reader chooses the fields to expect from it alone. It comes
  // from the table and not from the variant index, so the two numberings may differ.
  QV_TRY(out.u8(kTags[command.kind()]));
  // The branches are chosen at compile time by the type held. Kinds with the same fields share a
  // branch, since the tag has already told them apart. The order of the writes in a branch is the
  // format and has to match the case for that tag in read_command.
  return std::visit(
      [&](const auto& c) -> Status {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, cmd::Translate>) {
          QV_TRY(out.length(c.dx));
          return out.length(c.dy);
        } else if constexpr (std::is_same_v<T, cmd::Scale>) {
          QV_TRY(out.f32(c.sx));
          return out.f32(c.sy);
        } else if constexpr (std::is_same_v<T, cmd::Rotate>) {
          return out.f32(c.angle);
        } else if constexpr (std::is_same_v<T, cmd::ConcatMatrix>) {
          QV_TRY(out.f32(c.a));
          QV_TRY(out.f32(c.b));
          QV_TRY(out.f32(c.c));
          QV_TRY(out.f32(c.d));
          QV_TRY(out.length(c.e));
          return out.length(c.f);
        } else if constexpr (std::is_same_v<T, cmd::Meta>) {
          QV_TRY(out.string(c.key));
          return out.string(c.value);
        } else if constexpr (std::is_same_v<T, cmd::SetFillColor> || std::is_same_v<T, cmd::SetStrokeColor>) {
          return write_color(out, c.color);
        } else if constexpr (std::is_same_v<T, cmd::SetLineWidth>) {
          return out.length(c.width);
        } else if constexpr (std::is_same_v<T, cmd::SetLineCap>) {
          return out.u8(c.cap);
        } else if constexpr (std::is_same_v<T, cmd::SetLineJoin>) {
          return out.u8(c.join);
        } else if constexpr (std::is_same_v<T, cmd::SetMiterLimit>) {
          return out.length(c.limit);
        } else if constexpr (std::is_same_v<T, cmd::SetDash>) {
          // The element count goes before the elements and the phase after them, so the reader
          // knows where the pattern ends.
          QV_TRY(out.count(c.pattern.size()));
          for (const canvas::Pt& p : c.pattern) QV_TRY(out.length(p));
          return out.length(c.phase);
        } else if constexpr (std::is_same_v<T, cmd::SetOpacity>) {
          QV_TRY(out.f32(c.fill));
          return out.f32(c.stroke);
        } else if constexpr (std::is_same_v<T, cmd::SetBlendMode>) {
          return out.u8(static_cast<std::uint8_t>(c.mode));
        } else if constexpr (std::is_same_v<T, cmd::ApplyBackdropFilter>) {
          QV_TRY(out.length(c.x));
          QV_TRY(out.length(c.y));
          QV_TRY(out.length(c.width));
          QV_TRY(out.length(c.height));
          QV_TRY(out.length(c.radius));
          return spill_write_filter(out, *c.filter);
        } else if constexpr (std::is_same_v<T, cmd::SetFontName>) {
          return out.string(c.name);
        } else if constexpr (std::is_same_v<T, cmd::SetFontSize>) {
          return out.length(c.size);
        } else if constexpr (std::is_same_v<T, cmd::ClipRect> || std::is_same_v<T, cmd::DrawRect>) {
          QV_TRY(out.length(c.x));
          QV_TRY(out.length(c.y));
          QV_TRY(out.length(c.width));
          return out.length(c.height);
        } else if constexpr (std::is_same_v<T, cmd::ClipPath>) {
          return out.boolean(c.evenodd);
        } else if constexpr (std::is_same_v<T, cmd::ShadingFill>) {
          return spill_write_shading(out, *c.shading);
        } else if constexpr (std::is_same_v<T, cmd::MoveTo> || std::is_same_v<T, cmd::LineTo>) {
          QV_TRY(out.length(c.x));
          return out.length(c.y);
        } else if constexpr (std::is_same_v<T, cmd::CurveTo>) {
          QV_TRY(out.length(c.x1));
          QV_TRY(out.length(c.y1));
          QV_TRY(out.length(c.x2));
          QV_TRY(out.length(c.y2));
          QV_TRY(out.length(c.x));
          return out.length(c.y);
        } else if constexpr (std::is_same_v<T, cmd::DrawString>) {
          QV_TRY(out.length(c.x));
          QV_TRY(out.length(c.y));
          QV_TRY(out.string(c.text));
          // An optional field is a presence flag, followed by the value only if there is one. An
          // absent text therefore stays distinct from an empty one, which is written as flag and
          // length 0.
          QV_TRY(out.boolean(c.actual_text.has_value()));
          if (c.actual_text) QV_TRY(out.string(*c.actual_text));
          return util::Ok{};
        } else if constexpr (std::is_same_v<T, cmd::DrawStringTransformed>) {
          QV_TRY(out.length(c.x));
          QV_TRY(out.length(c.y));
          QV_TRY(out.string(c.text));
          QV_TRY(out.f32(c.m00));
          QV_TRY(out.f32(c.m01));
          QV_TRY(out.f32(c.m10));
          return out.f32(c.m11);
        } else if constexpr (std::is_same_v<T, cmd::DrawGlyphRun>) {
          QV_TRY(out.length(c.x));
          QV_TRY(out.length(c.y));
          // Glyph ids and advances each carry their own count, so the format does not require the
          // two lists to have the same length.
          QV_TRY(out.count(c.glyph_ids.size()));
          for (std::uint16_t g : c.glyph_ids) QV_TRY(out.u16(g));
          QV_TRY(out.count(c.advances.size()));
          for (const auto& [ax, ay] : c.advances) {
            QV_TRY(out.length(ax));
            QV_TRY(out.length(ay));
          }
          QV_TRY(out.f32(c.m00));
          QV_TRY(out.f32(c.m01));
          QV_TRY(out.f32(c.m10));
          return out.f32(c.m11);
        } else if constexpr (std::is_same_v<T, cmd::DrawImage> || std::is_same_v<T, cmd::DrawForm>) {
          QV_TRY(out.length(c.x));
          QV_TRY(out.length(c.y));
          QV_TRY(out.length(c.width));
          QV_TRY(out.length(c.height));
          return out.string(c.resource_id);
        } else if constexpr (std::is_same_v<T, cmd::DefineForm> || std::is_same_v<T, cmd::DefineIsolatedForm>) {
          // Passes on the depth of the list that holds this form; write_form adds one for the list
          // inside it.
          return write_form(out, c, depth);
        } else if constexpr (std::is_same_v<T, cmd::DrawFilteredForm>) {
          QV_TRY(out.length(c.x));
          QV_TRY(out.length(c.y));
          QV_TRY(out.length(c.width));
          QV_TRY(out.length(c.height));
          QV_TRY(out.string(c.resource_id));
          return spill_write_filter(out, *c.filter);
        } else if constexpr (std::is_same_v<T, cmd::BeginTag>) {
          // Five optional fields come before group_only, and the language and the column span
          // follow it. The reader takes them in this same order, whatever order the struct
          // declares them in.
          QV_TRY(out.string(c.role));
          QV_TRY(out.boolean(c.mcid.has_value()));
          if (c.mcid) QV_TRY(out.u32(*c.mcid));
          QV_TRY(out.boolean(c.alt.has_value()));
          if (c.alt) QV_TRY(out.string(*c.alt));
          QV_TRY(out.boolean(c.scope.has_value()));
          if (c.scope) QV_TRY(out.string(*c.scope));
          QV_TRY(out.boolean(c.table_id.has_value()));
          if (c.table_id) QV_TRY(out.u32(*c.table_id));
          QV_TRY(out.boolean(c.col_index.has_value()));
          if (c.col_index) QV_TRY(out.u16(*c.col_index));
          QV_TRY(out.boolean(c.group_only));
          QV_TRY(out.boolean(c.lang.has_value()));
          if (c.lang) QV_TRY(out.string(*c.lang));
          QV_TRY(out.u16(c.col_span));
          return util::Ok{};
        } else if constexpr (std::is_same_v<T, cmd::BeginArtifact>) {
          QV_TRY(out.boolean(c.subtype.has_value()));
          if (c.subtype) QV_TRY(out.string(*c.subtype));
          return out.boolean(c.empty_text);
        } else if constexpr (std::is_same_v<T, cmd::BeginOptionalContent>) {
          return out.string(c.name);
        } else {
          // Variants without fields: the tag says it all.
          return util::Ok{};
        }
      },
      command.v);
}

// Depth counts the forms around this list: 0 for the list of a page, 1 for the list of a form on
// that page.
Status write_commands(SpillWriter& out, const std::vector<canvas::Command>& commands, std::size_t depth) {
  QV_TRY(out.count(commands.size()));
  for (const canvas::Command& c : commands) QV_TRY(write_command(out, c, depth));
  return util::Ok{};
}

// The format has no header or version field: the first 8 bytes are already the page width.
Status write_document(SpillWriter& out, const canvas::Document& document) {
  QV_TRY(out.length(document.page_size.width));
  QV_TRY(out.length(document.page_size.height));
  QV_TRY(out.count(document.pages.size()));
  for (const canvas::Page& page : document.pages) QV_TRY(write_commands(out, page.commands, 0));
  return util::Ok{};
}

// --- reading ---

util::Result<canvas::Color, IoError> read_color(SpillReader& in) {
  // The alpha is not in the stream at this point and keeps its default.
  canvas::Color c;
  QV_READ(r, in.f32());
  QV_READ(g, in.f32());
  QV_READ(b, in.f32());
  c.r = r;
  c.g = g;
  c.b = b;
  return c;
}

util::Result<std::vector<canvas::Command>, IoError> read_commands(SpillReader& in, std::size_t depth);
util::Result<canvas::Command, IoError> read_command(SpillReader& in, std::size_t depth);

// Builds the form kind named by the caller, since the two tags lead to the same fields.
template <class Form>
util::Result<canvas::Command, IoError> read_form(SpillReader& in, std::size_t depth) {
  // Limits how deep a file can drive the recursion, whatever nesting its bytes claim. The check is
  // made before any field is read.
  if (depth > kSpillMaxFormDepth) return util::unexpected(invalid_data("spill form nesting too deep"));
  Form f;
  QV_READ(id, in.string());
  QV_READ(w, in.length());
  QV_READ(h, in.length());
  // The nested list is one level deeper, so a form inside it is checked against the limit with the
  // raised depth.
  QV_READ(commands, read_commands(in, depth + 1));
  f.resource_id = std::move(id);
  f.width = w;
  f.height = h;
  f.commands = std::move(commands);
  return canvas::Command(std::move(f));
}

// Reads a presence flag and, if it is set, the value through the given reader method. If the flag
// is clear, no further bytes are consumed.
template <class T>
util::Result<std::optional<T>, IoError> read_optional(SpillReader& in,
                                                      util::Result<T, IoError> (SpillReader::*read)()) {
  QV_READ(present, in.boolean());
  if (!present) return std::optional<T>();
  QV_READ(v, (in.*read)());
  return std::optional<T>(std::move(v));
}

util::Result<canvas::Command, IoError> read_command(SpillReader& in, std::size_t depth) {
  namespace cmd = canvas::cmd;
  using canvas::Command;
  // The switch below works on the tag and not on the variant index, so reordering the variant does
  // not touch these cases as long as the table is reordered with it.
  QV_READ(tag, in.u8());
  const std::optional<std::size_t> kind = spill_kind_of_tag(tag);
  // Turns away tags missing from the table before any field is read. The length of an unknown
  // command cannot be known, so skipping it and reading on is not possible.
  if (!kind) return util::unexpected(invalid_data("unknown spill command tag " + std::to_string(tag)));
  switch (tag) {
    case 1: return Command(cmd::SaveState{});
    case 2: return Command(cmd::RestoreState{});
    case 3: {
      QV_READ(dx, in.length());
      QV_READ(dy, in.length());
      return Command(cmd::Translate{dx, dy});
    }
    case 4: {
      QV_READ(sx, in.f32());
      QV_READ(sy, in.f32());
      return Command(cmd::Scale{sx, sy});
    }
    case 5: {
      QV_READ(a, in.f32());
      return Command(cmd::Rotate{a});
    }
    case 41: {
      QV_READ(a, in.f32());
      QV_READ(b, in.f32());
      QV_READ(c, in.f32());
      QV_READ(d, in.f32());
      QV_READ(e, in.length());
      QV_READ(f, in.length());
      return Command(cmd::ConcatMatrix{a, b, c, d, e, f});
    }
    case 6: {
      QV_READ(k, in.string());
      QV_READ(v, in.string());
      return Command(cmd::Meta{std::move(k), std::move(v)});
    }
    case 7: {
      QV_READ(c, read_color(in));
      return Command(cmd::SetFillColor{c});
    }
    case 8: {
      QV_READ(c, read_color(in));
      return Command(cmd::SetStrokeColor{c});
    }
    case 9: {
      QV_READ(w, in.length());
      return Command(cmd::SetLineWidth{w});
    }
    case 10: {
      // Cap and join bytes are passed on as read, without a range check.
      QV_READ(v, in.u8());
      return Command(cmd::SetLineCap{v});
    }
    case 11: {
      QV_READ(v, in.u8());
      return Command(cmd::SetLineJoin{v});
    }
    case 12: {
      QV_READ(v, in.length());
      return Command(cmd::SetMiterLimit{v});
    }
    case 13: {
      // The count is refused unless that many 8-byte lengths can still follow, so the reserve
      // below is bounded by the size of the input.
      QV_READ(n, in.count(kLengthBytes));
      cmd::SetDash d;
      d.pattern.reserve(n);
      for (std::uint32_t i = 0; i < n; ++i) {
        QV_READ(p, in.length());
        d.pattern.push_back(p);
      }
      QV_READ(phase, in.length());
      d.phase = phase;
      return Command(std::move(d));
    }
    case 14: {
      QV_READ(f, in.f32());
      QV_READ(s, in.f32());
      return Command(cmd::SetOpacity{f, s});
    }
    case 42: {
      QV_READ(m, in.u8());
      // Bytes past the last mode read as the initial mode.
      const auto mode = m <= static_cast<std::uint8_t>(canvas::BlendMode::PlusDarker)
                            ? static_cast<canvas::BlendMode>(m)
                            : canvas::BlendMode::Normal;
      return Command(cmd::SetBlendMode{mode});
    }
    case 43: {
      cmd::ApplyBackdropFilter c;
      QV_READ(x, in.length());
      QV_READ(y, in.length());
      QV_READ(w, in.length());
      QV_READ(h, in.length());
      QV_READ(r, in.length());
      // The filter is a nested record without a length of its own; its reader has to stop exactly
      // where its writer did, or what follows is read out of step.
      QV_READ(f, spill_read_filter(in));
      c.x = x;
      c.y = y;
      c.width = w;
      c.height = h;
      c.radius = r;
      c.filter = std::move(f);
      return Command(std::move(c));
    }
    case 15: {
      QV_READ(s, in.string());
      return Command(cmd::SetFontName{std::move(s)});
    }
    case 16: {
      QV_READ(v, in.length());
      return Command(cmd::SetFontSize{v});
    }
    case 17:
    case 30: {
      QV_READ(x, in.length());
      QV_READ(y, in.length());
      QV_READ(w, in.length());
      QV_READ(h, in.length());
      // Both rectangle kinds have the same four lengths, so the tag that was read decides which
      // one is built.
      if (tag == 17) return Command(cmd::ClipRect{x, y, w, h});
      return Command(cmd::DrawRect{x, y, w, h});
    }
    case 18: {
      QV_READ(e, in.boolean());
      return Command(cmd::ClipPath{e});
    }
    case 19: {
      QV_READ(s, spill_read_shading(in));
      return Command(cmd::ShadingFill{std::move(s)});
    }
    case 20:
    case 21: {
      QV_READ(x, in.length());
      QV_READ(y, in.length());
      if (tag == 20) return Command(cmd::MoveTo{x, y});
      return Command(cmd::LineTo{x, y});
    }
    case 22: {
      QV_READ(x1, in.length());
      QV_READ(y1, in.length());
      QV_READ(x2, in.length());
      QV_READ(y2, in.length());
      QV_READ(x, in.length());
      QV_READ(y, in.length());
      return Command(cmd::CurveTo{x1, y1, x2, y2, x, y});
    }
    case 23: return Command(cmd::ClosePath{});
    case 24: return Command(cmd::Fill{});
    case 25: return Command(cmd::FillEvenOdd{});
    case 26: return Command(cmd::Stroke{});
    case 27: return Command(cmd::FillStroke{});
    case 28: return Command(cmd::FillStrokeEvenOdd{});
    case 29: {
      QV_READ(x, in.length());
      QV_READ(y, in.length());
      QV_READ(t, in.string());
      // The template argument has to be the value type of the reader method, because the member
      // pointer is matched against it.
      QV_READ(actual, read_optional<std::string>(in, &SpillReader::string));
      cmd::DrawString c{x, y, std::move(t)};
      c.actual_text = std::move(actual);
      return Command(std::move(c));
    }
    case 40: {
      cmd::DrawStringTransformed c;
      QV_READ(x, in.length());
      QV_READ(y, in.length());
      QV_READ(t, in.string());
      QV_READ(m00, in.f32());
      QV_READ(m01, in.f32());
      QV_READ(m10, in.f32());
      QV_READ(m11, in.f32());
      c.x = x;
      c.y = y;
      c.text = std::move(t);
      c.m00 = m00;
      c.m01 = m01;
      c.m10 = m10;
      c.m11 = m11;
      return Command(std::move(c));
    }
    case 39: {
      cmd::DrawGlyphRun c;
      QV_READ(x, in.length());
      QV_READ(y, in.length());
      c.x = x;
      c.y = y;
      // A glyph id takes 2 bytes, so 100 ids need at least 200 bytes left.
      QV_READ(ng, in.count(2));
      c.glyph_ids.reserve(ng);
      for (std::uint32_t i = 0; i < ng; ++i) {
        QV_READ(g, in.u16());
        c.glyph_ids.push_back(g);
      }
      // An advance is a pair of lengths, 16 bytes in all.
      QV_READ(na, in.count(2 * kLengthBytes));
      c.advances.reserve(na);
      for (std::uint32_t i = 0; i < na; ++i) {
        QV_READ(ax, in.length());
        QV_READ(ay, in.length());
        c.advances.emplace_back(ax, ay);
      }
      QV_READ(m00, in.f32());
      QV_READ(m01, in.f32());
      QV_READ(m10, in.f32());
      QV_READ(m11, in.f32());
      c.m00 = m00;
      c.m01 = m01;
      c.m10 = m10;
      c.m11 = m11;
      return Command(std::move(c));
    }
    case 31:
    case 35: {
      QV_READ(x, in.length());
      QV_READ(y, in.length());
      QV_READ(w, in.length());
      QV_READ(h, in.length());
      QV_READ(id, in.string());
      // Images and plain forms share their layout too: a box and then the resource id.
      if (tag == 31) return Command(cmd::DrawImage{x, y, w, h, std::move(id)});
      return Command(cmd::DrawForm{x, y, w, h, std::move(id)});
    }
    case 34: return read_form<cmd::DefineForm>(in, depth);
    case 45: return read_form<cmd::DefineIsolatedForm>(in, depth);
    case 44: {
      cmd::DrawFilteredForm c;
      QV_READ(x, in.length());
      QV_READ(y, in.length());
      QV_READ(w, in.length());
      QV_READ(h, in.length());
      QV_READ(id, in.string());
      QV_READ(f, spill_read_filter(in));
      c.x = x;
      c.y = y;
      c.width = w;
      c.height = h;
      c.resource_id = std::move(id);
      c.filter = std::move(f);
      return Command(std::move(c));
    }
    case 32: {
      cmd::BeginTag c;
      QV_READ(role, in.string());
      // The reads follow the order of the stream and the struct is filled afterwards, so the
      // assignments below may be reordered freely while these reads may not.
      QV_READ(mcid, read_optional<std::uint32_t>(in, &SpillReader::u32));
      QV_READ(alt, read_optional<std::string>(in, &SpillReader::string));
      QV_READ(scope, read_optional<std::string>(in, &SpillReader::string));
      QV_READ(table_id, read_optional<std::uint32_t>(in, &SpillReader::u32));
      QV_READ(col, read_optional<std::uint16_t>(in, &SpillReader::u16));
      QV_READ(group_only, in.boolean());
      QV_READ(lang, read_optional<std::string>(in, &SpillReader::string));
      QV_READ(col_span, in.u16());
      c.col_span = col_span;
      c.lang = std::move(lang);
      c.role = std::move(role);
      c.mcid = mcid;
      c.alt = std::move(alt);
      c.scope = std::move(scope);
      c.table_id = table_id;
      c.col_index = col;
      c.group_only = group_only;
      return Command(std::move(c));
    }
    case 33: return Command(cmd::EndTag{});
    case 36: {
      QV_READ(subtype, read_optional<std::string>(in, &SpillReader::string));
      QV_READ(empty_text, in.boolean());
      return Command(cmd::BeginArtifact{std::move(subtype), empty_text});
    }
    case 37: {
      QV_READ(name, in.string());
      return Command(cmd::BeginOptionalContent{std::move(name)});
    }
    case 38: return Command(cmd::EndMarkedContent{});
    // Reached if a tag is in the table but has no case above; it gives the same error as an
    // unknown tag.
    default: break;
  }
  return util::unexpected(invalid_data("unknown spill command tag " + std::to_string(tag)));
}

util::Result<std::vector<canvas::Command>, IoError> read_commands(SpillReader& in, std::size_t depth) {
  // As a command takes at least one byte, the reserve below is for no more commands than there are
  // bytes left.
  QV_READ(n, in.count(kCommandBytes));
  std::vector<canvas::Command> commands;
  commands.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    QV_READ(c, read_command(in, depth));
    commands.push_back(std::move(c));
  }
  return commands;
}

util::Result<canvas::Document, IoError> read_document(SpillReader& in) {
  canvas::Document doc;
  QV_READ(w, in.length());
  QV_READ(h, in.length());
  doc.page_size = canvas::Size{w, h};
  QV_READ(n, in.count(kPageBytes));
  doc.pages.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    // Every page starts again at depth 0. An error in one page drops the pages already read, since
    // no partial document is returned.
    QV_READ(commands, read_commands(in, 0));
    doc.pages.push_back(canvas::Page{std::move(commands)});
  }
  return doc;
}

// Reads errno at once, so it must be called before any other call that could overwrite it.
IoError errno_error() { return util::os_io_error(errno); }

}  // namespace

// --- SpillWriter ---

Status SpillWriter::u16(std::uint16_t v) {
  // Numbers are stored with the low byte first on every machine: 0x1234 becomes 34 12.
  const std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
  return raw(b, 2);
}

Status SpillWriter::u32(std::uint32_t v) {
  std::uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
  return raw(b, 4);
}

Status SpillWriter::i64(std::int64_t v) {
  // Shifting is done on the unsigned form, which keeps the two's complement bits: -1 becomes eight
  // bytes of FF.
  const auto u = static_cast<std::uint64_t>(v);
  std::uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(u >> (8 * i));
  return raw(b, 8);
}

Status SpillWriter::f32(float v) {
  std::uint32_t bits;
  // Stores the bit pattern and not a decimal text, so no rounding takes place and -0.0 keeps its
  // sign. 1.0 is 0x3F800000 and is written as 00 00 80 3F.
  std::memcpy(&bits, &v, 4);
  return u32(bits);
}

Status SpillWriter::count(std::size_t n) {
  // Counts are 32 bits wide in the format, so a longer list or string is refused here instead of
  // being cut off by the cast.
  if (n > std::numeric_limits<std::uint32_t>::max()) {
    return util::unexpected(IoError{IoErrorKind::InvalidInput, "list too long for a spill file"});
  }
  return u32(static_cast<std::uint32_t>(n));
}

Status SpillWriter::string(std::string_view s) {
  // The length is in bytes, not characters. "ab" is written as 02 00 00 00 61 62, with no
  // terminator.
  QV_TRY(count(s.size()));
  return raw(s.data(), s.size());
}

Status SpillWriter::raw(const void* data, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  buf_.insert(buf_.end(), p, p + n);
  // A negative descriptor means memory mode, in which the buffer just grows and is itself the
  // result. With a file, bytes below the threshold stay in the buffer, so the caller must flush
  // once more after the last write.
  if (fd_ >= 0 && buf_.size() >= kBufferSize) return flush();
  return util::Ok{};
}

// Writes out the whole buffer, going on after a partial write from where it stopped. After a
// failure the buffer still holds all its bytes, including those already written, so the caller
// should give up the file and not flush again.
Status SpillWriter::flush() {
  if (fd_ < 0) return util::Ok{};
  std::size_t off = 0;
  while (off < buf_.size()) {
    const ssize_t w = ::write(fd_, buf_.data() + off, buf_.size() - off);
    if (w < 0) {
      // Interrupted by a signal before anything was written: the same range is tried again.
      if (errno == EINTR) continue;
      return util::unexpected(errno_error());
    }
    // Without this check a write that makes no progress would loop for ever.
    if (w == 0) return util::unexpected(IoError{IoErrorKind::Other, "failed to write whole buffer"});
    off += static_cast<std::size_t>(w);
  }
  buf_.clear();
  return util::Ok{};
}

// --- SpillReader ---

Status SpillReader::take(void* out, std::size_t n) {
  // Compares with the bytes left before copying anything, so a short input fails without a partial
  // copy. Moving the position to the end makes later reads fail as well, instead of picking up the
  // leftover bytes as something else.
  if (n > remaining()) {
    consumed_ = size_;
    return util::unexpected(end_of_file());
  }
  auto* dst = static_cast<std::uint8_t*>(out);
  // In memory mode the bytes are copied straight from the span, with no buffer between.
  if (fd_ < 0) {
    std::memcpy(dst, mem_.data() + consumed_, n);
    consumed_ += n;
    return util::Ok{};
  }
  // A request may cross the end of the buffer. With 1 byte left and 4 wanted, the first round
  // copies 1, the second refills and copies the other 3.
  while (n > 0) {
    if (buf_pos_ == buf_.size()) {
      buf_.resize(kBufferSize);
      buf_pos_ = 0;
      ssize_t r;
      do {
        r = ::read(fd_, buf_.data(), buf_.size());
      } while (r < 0 && errno == EINTR);
      if (r < 0) {
        // Leaves the buffer empty, with its position at 0, so that the unread contents of the
        // resized buffer are not handed out as data later.
        buf_.clear();
        return util::unexpected(errno_error());
      }
      // Shrinks the buffer to what was really read, since a read may return fewer bytes than asked
      // for.
      buf_.resize(static_cast<std::size_t>(r));
      // The file ended before the size given to the reader, for instance because it was shortened
      // after that size was taken.
      if (r == 0) return util::unexpected(end_of_file());
    }
    const std::size_t k = std::min(n, buf_.size() - buf_pos_);
    std::memcpy(dst, buf_.data() + buf_pos_, k);
    buf_pos_ += k;
    dst += k;
    n -= k;
    // Counts the bytes handed out, not the bytes read from the file, so what is still buffered
    // counts as remaining.
    consumed_ += k;
  }
  return util::Ok{};
}

util::Result<std::uint8_t, IoError> SpillReader::u8() {
  std::uint8_t v;
  if (auto st = take(&v, 1); !st) return util::unexpected(std::move(st).error());
  return v;
}

util::Result<std::uint16_t, IoError> SpillReader::u16() {
  std::uint8_t b[2];
  if (auto st = take(b, 2); !st) return util::unexpected(std::move(st).error());
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

util::Result<std::uint32_t, IoError> SpillReader::u32() {
  std::uint8_t b[4];
  if (auto st = take(b, 4); !st) return util::unexpected(std::move(st).error());
  std::uint32_t v = 0;
  // Runs from the last byte to the first, because the low byte is stored first: 2C 01 00 00 gives
  // 0x12C, which is 300.
  for (int i = 3; i >= 0; --i) v = (v << 8) | b[i];
  return v;
}

util::Result<std::int64_t, IoError> SpillReader::i64() {
  std::uint8_t b[8];
  if (auto st = take(b, 8); !st) return util::unexpected(std::move(st).error());
  // Collects the bits unsigned and converts at the end, so that a set top bit gives a negative
  // number without shifting a signed value.
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
  return static_cast<std::int64_t>(v);
}

util::Result<float, IoError> SpillReader::f32() {
  QV_READ(bits, u32());
  float v;
  // Copies the bits back, the reverse of the writer's f32; any bit pattern is accepted, NaN and
  // infinity included.
  std::memcpy(&v, &bits, 4);
  return v;
}

util::Result<bool, IoError> SpillReader::boolean() {
  QV_READ(b, u8());
  // Any byte other than 0 counts as true.
  return b != 0;
}

util::Result<canvas::Pt, IoError> SpillReader::length() {
  // Lengths are whole thousandths of a point, so 48 pt is stored as 48000 and comes back exactly.
  QV_READ(m, i64());
  return canvas::Pt::from_milli(m);
}

// Reads a count and refuses it if that many elements of the given smallest size cannot fit in the
// bytes left. With 150 bytes left, 10 elements of at least 20 bytes are refused and 7 pass. The
// size given must not be larger than the smallest real encoding of an element.
util::Result<std::uint32_t, IoError> SpillReader::count(std::size_t min_element_bytes) {
  QV_READ(n, u32());
  // The product is taken in 64 bits: 536870912 elements of 8 bytes would wrap to 0 in 32 bits and
  // pass the check.
  if (static_cast<std::uint64_t>(n) * min_element_bytes > remaining()) {
    return util::unexpected(invalid_data("invalid data: count " + std::to_string(n) +
                                         " exceeds the rest of the spill file"));
  }
  return n;
}

util::Result<std::string, IoError> SpillReader::string() {
  // The length is checked before the string is allocated, so a damaged length cannot ask for more
  // memory than the input has bytes.
  QV_READ(n, count(1));
  std::string s(n, '\0');
  if (auto st = take(s.data(), n); !st) return util::unexpected(std::move(st).error());
  // Checked on reading because the bytes may have been changed since they were written; the writer
  // does not check them.
  if (!util::is_valid_utf8(s)) return util::unexpected(invalid_data("invalid data: spill string is not UTF-8"));
  return s;
}

// --- coders ---

std::uint8_t spill_tag_of_kind(std::size_t kind) { return kind < kTags.size() ? kTags[kind] : 0; }

// A linear search through the small tag table; tag 41, the sixth entry, gives kind 5. Tag 0 is not
// in the table and gives nothing, which fits its use as the answer for a kind out of range.
std::optional<std::size_t> spill_kind_of_tag(std::uint8_t tag) {
  for (std::size_t k = 0; k < kTags.size(); ++k) {
    if (kTags[k] == tag) return k;
  }
  return std::nullopt;
}

// Starts at depth 0, as if the command stood directly on a page.
Status spill_write_command(SpillWriter& out, const canvas::Command& command) { return write_command(out, command, 0); }

util::Result<canvas::Command, IoError> spill_read_command(SpillReader& in) { return read_command(in, 0); }

Status spill_write_shading(SpillWriter& out, const canvas::Shading& shading) {
  // Both gradient kinds end with the same stop list, so it is written by one lambda. A failure
  // inside it returns from the lambda, and the callers below pass that status on.
  const auto stops = [&](const std::vector<canvas::ShadingStop>& list) -> Status {
    QV_TRY(out.count(list.size()));
    for (const canvas::ShadingStop& s : list) {
      QV_TRY(out.f32(s.offset));
      QV_TRY(write_color(out, s.color));
      QV_TRY(out.f32(s.color.a));  // a stop's alpha is painted
    }
    return util::Ok{};
  };
  // Tag 1 is followed by four floats, tag 2 by six. These tags are local to shadings and unrelated
  // to the command tags.
  if (const auto* a = std::get_if<canvas::shading::Axial>(&shading.v)) {
    QV_TRY(out.u8(1));
    for (float v : {a->x0, a->y0, a->x1, a->y1}) QV_TRY(out.f32(v));
    return stops(a->stops);
  }
  // std::get throws if the variant holds something else, so a further gradient kind needs a branch
  // of its own before this line.
  const auto& r = std::get<canvas::shading::Radial>(shading.v);
  QV_TRY(out.u8(2));
  for (float v : {r.x0, r.y0, r.r0, r.x1, r.y1, r.r1}) QV_TRY(out.f32(v));
  return stops(r.stops);
}

util::Result<canvas::Shading, IoError> spill_read_shading(SpillReader& in) {
  QV_READ(kind, in.u8());
  if (kind != 1 && kind != 2) return util::unexpected(invalid_data("unknown shading tag " + std::to_string(kind)));
  // Wide enough for the six radial values; an axial gradient fills the first four and leaves the
  // rest unused.
  float v[6] = {};
  const int n = kind == 1 ? 4 : 6;
  for (int i = 0; i < n; ++i) {
    QV_READ(f, in.f32());
    v[i] = f;
  }
  // Each stop takes exactly 20 bytes, so the count is checked against the real size of the list.
  QV_READ(count, in.count(kStopBytes));
  std::vector<canvas::ShadingStop> stops;
  stops.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    canvas::ShadingStop s;
    QV_READ(offset, in.f32());
    QV_READ(color, read_color(in));
    QV_READ(alpha, in.f32());
    s.offset = offset;
    s.color = color;
    // Set after the colour has been copied, because that copy carries only the default alpha.
    s.color.a = alpha;
    stops.push_back(s);
  }
  // The values are passed in the order they were written: two points for the axial kind, and for
  // the radial kind a point and a radius, twice.
  if (kind == 1) return canvas::Shading(canvas::shading::Axial{v[0], v[1], v[2], v[3], std::move(stops)});
  return canvas::Shading(canvas::shading::Radial{v[0], v[1], v[2], v[3], v[4], v[5], std::move(stops)});
}

Status spill_write_filter(SpillWriter& out, const canvas::PaintFilterSpec& f) {
  // The order of this list is the format; the pointer list in spill_read_filter has to name the
  // same fields in the same order.
  for (float v : {f.saturate, f.brightness, f.contrast, f.invert, f.sepia, f.hue_rotate, f.opacity}) {
    QV_TRY(out.f32(v));
  }
  QV_TRY(out.length(f.blur_radius));
  QV_TRY(out.count(f.drop_shadows.size()));
  for (const canvas::FilterDropShadowSpec& s : f.drop_shadows) {
    QV_TRY(out.length(s.offset_x));
    QV_TRY(out.length(s.offset_y));
    QV_TRY(out.length(s.blur_radius));
    QV_TRY(write_color(out, s.color));
    QV_TRY(out.f32(s.opacity));
    QV_TRY(out.boolean(s.color_is_current_color));
  }
  return util::Ok{};
}

util::Result<canvas::PaintFilterSpec, IoError> spill_read_filter(SpillReader& in) {
  canvas::PaintFilterSpec f;
  // Pointers to the fields let one loop fill them in the order in which they were written.
  float* fields[] = {&f.saturate, &f.brightness, &f.contrast, &f.invert, &f.sepia, &f.hue_rotate, &f.opacity};
  for (float* p : fields) {
    QV_READ(v, in.f32());
    *p = v;
  }
  QV_READ(blur, in.length());
  f.blur_radius = blur;
  // Any number of shadows the file can hold is accepted: the count bound
  // protects memory, and whatever was written must read back.
  QV_READ(n, in.count(kShadowBytes));
  f.drop_shadows.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    canvas::FilterDropShadowSpec s;
    QV_READ(ox, in.length());
    QV_READ(oy, in.length());
    QV_READ(br, in.length());
    QV_READ(color, read_color(in));
    QV_READ(opacity, in.f32());
    QV_READ(current, in.boolean());
    s.offset_x = ox;
    s.offset_y = oy;
    s.blur_radius = br;
    s.color = color;
    s.opacity = opacity;
    s.color_is_current_color = current;
    f.drop_shadows.push_back(s);
  }
  return f;
}

std::vector<std::uint8_t> spill_encode_document(const canvas::Document& document) {
  // Without a descriptor the writer keeps everything in its buffer, so no flush is needed before
  // the bytes are taken.
  SpillWriter out;
  (void)write_document(out, document);  // memory never fails
  return out.bytes();
}

util::Result<canvas::Document, IoError> spill_decode_document(std::span<const std::uint8_t> bytes) {
  // The reader works on the caller's bytes, which must stay alive until decoding ends. The
  // document returned owns its strings and lists.
  SpillReader in(bytes);
  return read_document(in);
}

// --- store ---

util::Result<std::shared_ptr<SpillStore>, IoError> SpillStore::create(const fs::path& parent) {
  // mkdtemp replaces the six X characters with a unique suffix and creates the directory, open to
  // its owner alone. The parent directory must already exist.
  std::string templ = (parent / "run.XXXXXX").string();
  std::vector<char> buf(templ.begin(), templ.end());
  // mkdtemp writes into its argument and expects a terminated string, hence the writable copy with
  // a zero at the end.
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) return util::unexpected(errno_error());
  return std::shared_ptr<SpillStore>(new SpillStore(fs::path(buf.data())));
}

SpillStore::~SpillStore() {
  // With an error code, a failed removal is ignored rather than thrown out of the destructor.
  // Files not yet read back go with the directory, so a spill path is of no use once the store is
  // gone.
  std::error_code ec;
  fs::remove_all(dir_, ec);  // does not follow links inside the directory
}

fs::path SpillStore::next_path() {
  // The atomic increment gives each call a number of its own, so threads sharing a store get
  // different paths without a lock.
  const std::uint64_t n = next_id_.fetch_add(1);
  return dir_ / ("quirevane_spill_" + std::to_string(n) + ".bin");
}

void SpillStore::count_file(std::uint64_t size) {
  // Two separate atomic updates: another thread may see the new file counted before its bytes are.
  files_.fetch_add(1);
  bytes_.fetch_add(size);
}

// Writes the document to a new file and returns its path. On failure after opening, the file is
// closed and removed and the first error is returned, so the store counts only files that were
// written completely.
util::Result<fs::path, IoError> spill_write_document(SpillStore& store, const canvas::Document& document) {
  fs::path path = store.next_path();
  // O_EXCL makes the call fail if the path already exists, so an older file is not overwritten.
  // O_CLOEXEC keeps the descriptor out of programs started by this process, and the mode gives
  // access to the owner alone.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return util::unexpected(errno_error());
  SpillWriter out(fd);
  Status st = write_document(out, document);
  // Sends the last part of the buffer, which is below the threshold. It has to come before the
  // size is taken, or those bytes would be missing from it.
  if (st) st = out.flush();
  struct stat info {};
  // The size is for the statistics only: if fstat fails, the file is counted with 0 bytes and the
  // write still succeeds.
  const std::uint64_t size = st && ::fstat(fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  // The close runs whatever the status is, so the descriptor is released after a failed write too.
  // Its own error counts only if nothing failed before, which keeps the first cause.
  if (::close(fd) != 0 && st) st = util::unexpected(errno_error());
  if (!st) {
    ::unlink(path.c_str());
    return util::unexpected(std::move(st).error());
  }
  store.count_file(size);
  return path;
}

util::Result<canvas::Document, IoError> spill_read_document(SpillStore& store, const fs::path& path) {
  (void)store;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return util::unexpected(errno_error());
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // Saved before the close, which could overwrite errno.
    const IoError e = errno_error();
    ::close(fd);
    return util::unexpected(e);
  }
  // The file size is the limit against which the reader checks counts and lengths, so it is needed
  // before decoding starts.
  SpillReader in(fd, static_cast<std::uint64_t>(info.st_size));
  auto doc = read_document(in);
  ::close(fd);
  // The file is removed whether or not decoding succeeded, so a path can be read back once. If the
  // removal fails, that error is returned in place of the document.
  if (::unlink(path.c_str()) != 0) return util::unexpected(errno_error());
  return doc;
}

}  // namespace qv::engine
