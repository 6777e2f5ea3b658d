#include "pdf/transparency.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "canvas/gradient.h"
#include "pdf/images.h"
#include "pdf/resources.h"

namespace qv::pdf {
namespace {

namespace cmd = canvas::cmd;

// "0.5" for 500 thousandths.
std::string thousandths_text(std::uint16_t v) {
  std::string s = v >= 1000 ? "1" : "0";
  if (v % 1000 == 0) return s;
  char digits[4] = {char('0' + (v / 100) % 10), char('0' + (v / 10) % 10), char('0' + v % 10), '\0'};
  std::string frac(digits, 3);
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  return s + "." + frac;
}

// What the first command of the list (nested forms included) needs
// transparency for, or nothing. Images are decoded once per source.
class Finder {
 public:
  std::optional<std::string> find(std::span<const canvas::Command> commands) {
    // Explicit work list: nested forms cost no stack.
    struct Level {
      std::span<const canvas::Command> commands;
      std::size_t next = 0;
    };
    std::vector<Level> stack{{commands, 0}};
    while (!stack.empty()) {
      Level& top = stack.back();
      if (top.next >= top.commands.size()) {
        stack.pop_back();
        continue;
      }
      const canvas::Command& c = top.commands[top.next++];
      if (auto what = of(c)) return what;
      if (stack.size() > kMaxFormDepth) continue;
      if (const auto* f = c.get_if<cmd::DefineForm>()) stack.push_back({f->commands, 0});
      else if (const auto* g = c.get_if<cmd::DefineIsolatedForm>()) stack.push_back({g->commands, 0});
    }
    return std::nullopt;
  }

 private:
  std::optional<std::string> of(const canvas::Command& c) {
    if (const auto* o = c.get_if<cmd::SetOpacity>()) {
      const std::uint16_t fill = opacity_thousandths(o->fill);
      const std::uint16_t stroke = opacity_thousandths(o->stroke);
      if (fill < 1000) return "opacity " + thousandths_text(fill);
      if (stroke < 1000) return "stroke opacity " + thousandths_text(stroke);
    } else if (const auto* b = c.get_if<cmd::SetBlendMode>()) {
      if (const auto name = blend_mode_pdf_name(b->mode)) return "blend mode " + std::string(*name);
    } else if (const auto* i = c.get_if<cmd::DrawImage>()) {
      const auto [it, fresh] = images_.try_emplace(i->resource_id, false);
      if (fresh) it->second = image_is_translucent(i->resource_id);
      if (it->second) return std::string("an image with transparent pixels");
    } else if (const auto* f = c.get_if<cmd::ShadingFill>()) {
      const bool translucent = std::visit(
          [](const auto& g) { return canvas::has_translucent_stop(g.stops); }, f->shading->v);
      if (translucent) return std::string("a gradient with transparent stops");
    }
    return std::nullopt;
  }

  std::map<std::string, bool, std::less<>> images_;
};

}  // namespace

bool forbids_transparency(PdfProfile p) { return p == PdfProfile::Pdfa1a || p == PdfProfile::Pdfa1b; }

Status check_transparency(std::span<const canvas::Page> pages, PdfProfile profile) {
  if (!forbids_transparency(profile)) return util::Ok{};
  Finder finder;
  for (std::size_t n = 0; n < pages.size(); ++n) {
    if (auto what = finder.find(pages[n].commands)) {
      return util::unexpected(util::IoError{
          util::IoErrorKind::InvalidInput,
          std::string(profile_name(profile)) + " forbids transparency; " + *what + " on page " +
              std::to_string(n + 1) + ". draw it opaque or use a profile that allows transparency (pdfa2b or later)."});
    }
  }
  return util::Ok{};
}

}  // namespace qv::pdf
