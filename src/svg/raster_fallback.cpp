#include "svg/raster_fallback.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "image/decode.h"
#include "image/probe.h"
#include "image/encode.h"
#include "svg/detail/number.h"
#include "svg/detail/rsvg_library.h"
#include "svg/style_rules.h"
#include "svg/values.h"
#include "svg/xml.h"
#include "util/base64.h"
#include "util/saturating.h"

namespace qv::svg {

namespace {

// Room the rasteriser must have before it is called (see
// rasterize_svg_to_png_data_uri): a base (its text layout starts threads and
// loads the font configuration, and aborts when it cannot), intermediate
// layers of the pixmap's size (groups, masks, filters), and the parsed tree
// per byte of text.
constexpr std::size_t kFallbackRoomBytes = std::size_t{192} << 20;
constexpr std::size_t kFallbackLayers = 4;
constexpr std::size_t kFallbackTreeBytesPerByte = 64;

struct HandleFree {
  const detail::RsvgLibrary* rsvg;
  void operator()(RsvgHandle* h) const { rsvg->object_unref(h); }
};
struct SurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextFree {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// Whole pixels for a box side: rounded, at least 1; none beyond the cap.
std::optional<std::uint32_t> pixel_side(canvas::Pt side) {
  const double v = std::round(static_cast<double>(side.to_f32()));
  if (!std::isfinite(v)) return std::nullopt;
  if (v > kMaxRasterSide) return std::nullopt;
  return v < 1.0 ? 1u : static_cast<std::uint32_t>(v);
}

double document_side(double v) {
  if (!std::isfinite(v) || v < 1.0) return 1.0;
  return std::ceil(v);
}

using util::saturating_add;

// What a subtree costs the rasteriser, with the copies its <use> elements
// make.
struct Weight {
  std::uint64_t elements = 0;
  std::uint64_t effects = 0;  // elements drawn through a filter or a mask
  std::uint64_t text = 0;     // characters
  // The largest magnification below the subtree's top, its own included:
  // transforms times font sizes (over 16), multiplied along each path.
  double scale = 1.0;
  void add(const Weight& o) {
    elements = saturating_add(elements, o.elements);
    effects = saturating_add(effects, o.effects);
    text = saturating_add(text, o.text);
  }
};

// The largest magnitude of the numbers written in a text (a hex colour or
// an id after "#" is no number); infinity for one too large for a double.
double largest_number(std::string_view text) {
  double largest = 0.0;
  std::size_t i = 0;
  const auto digit = [&](std::size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
  while (i < text.size()) {
    const char c = text[i];
    if (c == '#') {
      ++i;
      while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_' || text[i] == '-')) ++i;
      continue;
    }
    if (!digit(i) && !(c == '.' && digit(i + 1))) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (digit(i)) ++i;
    if (i < text.size() && text[i] == '.') {
      ++i;
      while (digit(i)) ++i;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
      std::size_t k = i + 1;
      if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
      if (digit(k)) {
        i = k;
        while (digit(i)) ++i;
      }
    }
    const std::string number(text.substr(start, i - start));
    const double v = std::strtod(number.c_str(), nullptr);
    largest = std::max(largest, std::isfinite(v) ? std::fabs(v) : HUGE_VAL);
  }
  return largest;
}

// The font sizes a declaration text sets (font-size and the font
// shorthand), as their largest number; 0 when it sets none.
double declared_font_size(std::string_view declarations) {
  double largest = 0.0;
  const std::string low = detail::lower(declarations);
  std::size_t at = 0;
  while ((at = low.find("font", at)) != std::string::npos) {
    std::size_t end = low.find_first_of(";}", at);
    if (end == std::string::npos) end = low.size();
    largest = std::max(largest, largest_number(std::string_view(low).substr(at, end - at)));
    at = end;
  }
  return largest;
}

double magnification(double font_size) { return font_size > 16.0 ? font_size / 16.0 : 1.0; }

bool is_href(std::string_view name) { return name == "href" || name.ends_with(":href"); }

// The raw reference of an image element.
std::optional<std::string_view> image_href(const XmlElement& e) {
  if (auto v = e.attribute("href")) return v;
  return e.xlink_href();
}

bool mentions_effect(std::string_view text) {
  const std::string low = detail::lower(text);
  return low.find("filter") != std::string::npos || low.find("mask") != std::string::npos;
}

// Elements whose text is never laid out.
bool unlaid_text(std::string_view name) {
  return name == "style" || name == "title" || name == "desc" || name == "metadata" || name == "script";
}

class Weigher {
 public:
  Weigher(const XmlDocument& xml, bool sheets_have_effects) : every_element_effect_(sheets_have_effects) {
    for (XmlElement e = xml.first_element(); e; e = e.next_in_document()) {
      if (auto id = e.attribute("id")) ids_.emplace(*id, e);
    }
  }

  Weight weigh(XmlElement e, int depth) {
    if (depth > kMaxRasterNesting) {
      too_deep_ = true;
      return {};
    }
    if (auto it = memo_.find(e.identity()); it != memo_.end()) return it->second;
    // A reference back into its own chain draws nothing more.
    if (!active_.insert(e.identity()).second) return {};
    double own = 1.0;
    e.for_each_attribute([&](std::string_view name, std::string_view value) {
      // References and names hold no geometry.
      if (is_href(name) || name == "id" || name == "class") return;
      largest_number_ = std::max(largest_number_, largest_number(value));
      if (name == "transform") {
        const SvgTransform t = parse_svg_transform(value);
        double m = 1.0;
        for (std::size_t k = 0; k < 4; ++k) m = std::max(m, std::isfinite(t[k]) ? std::fabs(double{t[k]}) : HUGE_VAL);
        own *= m;
      } else if (name == "font-size" || name == "font") {
        own *= magnification(largest_number(value));
      } else if (name == "style") {
        own *= magnification(declared_font_size(value));
      }
    });
    if (e.local_name() == "style") largest_number_ = std::max(largest_number_, largest_number(e.first_text()));
    if (e.local_name() == "image" || e.local_name() == "feImage") weigh_image(e);
    Weight w;
    w.elements = 1;
    w.effects = every_element_effect_ || e.attribute("filter") || e.attribute("mask") ||
                (e.attribute("style") && mentions_effect(*e.attribute("style")));
    const std::string_view name = e.local_name();
    if (!unlaid_text(name)) {
      const XmlElement::TextRuns runs = e.own_text_runs();
      longest_run_ = std::max<std::uint64_t>(longest_run_, runs.longest);
      w.text = runs.total;
    }
    double below = 1.0;
    for (XmlElement c = e.first_child(); c && !too_deep_; c = c.next_sibling()) {
      const Weight child = weigh(c, depth + 1);
      w.add(child);
      below = std::max(below, child.scale);
    }
    if (name == "use" && !too_deep_) {
      if (auto id = svg_href(e)) {
        if (auto t = ids_.find(*id); t != ids_.end()) {
          const Weight target = weigh(t->second, depth + 1);
          w.add(target);
          below = std::max(below, target.scale);
        }
      }
    }
    w.scale = own * below;
    active_.erase(e.identity());
    memo_.emplace(e.identity(), w);
    return w;
  }

  bool too_deep() const { return too_deep_; }
  std::uint64_t longest_run() const { return longest_run_; }
  double largest_written() const { return largest_number_; }
  const std::optional<std::string>& image_refusal() const { return image_refusal_; }

 private:
  // An embedded image (only data: URIs load) within the image budgets the
  // engine's own decoder keeps.
  void weigh_image(const XmlElement& e) {
    if (image_refusal_) return;
    const auto href = image_href(e);
    if (!href) return;
    const std::string_view uri = detail::trim(*href);
    if (uri.size() < 5 || !detail::iequals(uri.substr(0, 5), "data:")) return;
    const std::size_t comma = uri.find(',');
    if (comma == std::string_view::npos) return;
    const std::string header = detail::lower(uri.substr(0, comma));
    if (!header.ends_with(";base64")) return;
    std::string payload;
    for (char c : uri.substr(comma + 1)) {
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t' && c != '\f') payload.push_back(c);
    }
    const auto bytes = util::base64_decode(payload);
    if (!bytes) return;
    const auto size = image::probe_size(*bytes);
    if (!size) return;
    const std::uint64_t pixels = std::uint64_t{size->width} * size->height;
    image::DecodeLimits cap;
    cap.max_pixels = kMaxRasterImagePixels;
    const std::uint64_t allowed = image::decode_limits_for_input(bytes->size(), cap).max_pixels;
    image_pixels_ = saturating_add(image_pixels_, pixels);
    if (pixels > allowed) {
      image_refusal_ = "an embedded image of " + std::to_string(size->width) + " x " + std::to_string(size->height) +
                       " pixels is more than its " + std::to_string(bytes->size()) + " bytes may hold (" +
                       std::to_string(allowed) + " pixels)";
    } else if (image_pixels_ > kMaxRasterImagePixels) {
      image_refusal_ = "its embedded images have " + std::to_string(image_pixels_) + " pixels, more than " +
                       std::to_string(kMaxRasterImagePixels);
    }
  }

  double largest_number_ = 0.0;
  std::uint64_t image_pixels_ = 0;
  std::optional<std::string> image_refusal_;
  std::unordered_map<std::string_view, XmlElement> ids_;
  std::unordered_map<const void*, Weight> memo_;
  std::unordered_set<const void*> active_;
  bool every_element_effect_;
  bool too_deep_ = false;
  std::uint64_t longest_run_ = 0;
};

// How much the root's viewBox (or its width and height) magnifies the
// drawing into the pixmap.
double root_scale(const XmlElement& root, std::uint32_t pw, std::uint32_t ph) {
  const auto ratio = [&](std::optional<float> w, std::optional<float> h) -> std::optional<double> {
    if (!w || !h || !(*w > 0.0f) || !(*h > 0.0f)) return std::nullopt;
    return std::max(static_cast<double>(pw) / *w, static_cast<double>(ph) / *h);
  };
  const std::vector<std::string_view> vb = detail::split_list(root.attribute("viewBox").value_or(""));
  if (vb.size() >= 4) {
    if (auto r = ratio(detail::parse_float(vb[2]), detail::parse_float(vb[3]))) return std::max(*r, 1.0);
  }
  const auto side = [&](std::string_view name) -> std::optional<float> {
    if (auto v = root.attribute(name)) return parse_svg_length(*v);
    return std::nullopt;
  };
  if (auto r = ratio(side("width"), side("height"))) return std::max(*r, 1.0);
  return 1.0;
}

// The whole numbers of a one-or-two-number attribute (an order, a radius),
// the first repeated when the second is missing; `fallback` when absent.
// Fractions round up, negatives and non-numbers count as 0 (the rasteriser
// refuses them).
std::pair<std::uint64_t, std::uint64_t> number_pair(const XmlElement& e, std::string_view name, std::uint64_t fallback) {
  const auto v = e.attribute(name);
  if (!v) return {fallback, fallback};
  const std::vector<std::string_view> parts = detail::split_list(*v);
  const auto whole = [](std::string_view t) -> std::uint64_t {
    const std::optional<float> f = detail::parse_float(t);
    if (!f || !(*f > 0.0f)) return 0;
    // Numbers past kMaxRasterNumber are refused before this is used.
    return static_cast<std::uint64_t>(std::ceil(std::min<double>(*f, 1.0e12)));
  };
  if (parts.empty()) return {0, 0};
  const std::uint64_t a = whole(parts[0]);
  return {a, parts.size() > 1 ? whole(parts[1]) : a};
}

// The filter primitives of the document: a refusal for one the rasteriser
// cannot take, else their work per pixel in all (see kMaxRasterFilterWork).
std::uint64_t filter_work(const XmlDocument& xml, std::uint32_t pw, std::uint32_t ph, std::optional<std::string>& refused) {
  std::uint64_t work = 0;
  for (XmlElement e = xml.first_element(); e; e = e.next_in_document()) {
    const std::string_view name = e.local_name();
    if (!name.starts_with("fe")) continue;
    std::uint64_t units = 1;
    if (name == "feConvolveMatrix") {
      const auto [ox, oy] = number_pair(e, "order", 3);
      const std::uint64_t entries = ox * oy;
      if (entries > kMaxRasterKernelEntries) {
        refused = "a convolution kernel of " + std::to_string(ox) + " x " + std::to_string(oy) +
                  " entries is more than " + std::to_string(kMaxRasterKernelEntries);
        return 0;
      }
      units = std::max<std::uint64_t>(entries, 1);
    } else if (name == "feTurbulence") {
      const std::uint64_t octaves = number_pair(e, "numOctaves", 1).first;
      if (octaves > kMaxRasterOctaves) {
        refused = "a turbulence of " + std::to_string(octaves) + " octaves is more than " +
                  std::to_string(kMaxRasterOctaves);
        return 0;
      }
      units = std::max<std::uint64_t>(4 * octaves, 1);
    } else if (name == "feMorphology") {
      const auto [rx, ry] = number_pair(e, "radius", 0);
      units = 2 + 2 * std::min<std::uint64_t>(rx, pw) + 2 * std::min<std::uint64_t>(ry, ph);
    }
    work = saturating_add(work, units);
  }
  return work;
}

// Whether `count` more threads of the default stack size can run at once
// now: the rasteriser starts a pool of threads on first use, and a thread
// for its font configuration on each new thread, and ends the process when
// one cannot be started.
bool threads_can_start(unsigned count) {
  struct Gate {
    std::atomic<bool> open{false};
  } gate;
  const auto wait = [](void* arg) -> void* {
    auto* g = static_cast<Gate*>(arg);
    while (!g->open.load(std::memory_order_acquire)) ::usleep(100);
    return nullptr;
  };
  std::vector<pthread_t> started;
  started.reserve(count);
  bool all = true;
  for (unsigned i = 0; i < count; ++i) {
    pthread_t t;
    if (::pthread_create(&t, nullptr, wait, &gate) != 0) {
      all = false;
      break;
    }
    started.push_back(t);
  }
  gate.open.store(true, std::memory_order_release);
  for (pthread_t t : started) ::pthread_join(t, nullptr);
  return all;
}

std::string number_text(double v) {
  if (!std::isfinite(v)) return "a number too large to hold";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

std::optional<std::string> refusal(const XmlDocument& xml, std::uint32_t pw, std::uint32_t ph) {
  const std::uint64_t pixels = std::uint64_t{pw} * ph;
  if (pixels > kMaxRasterPixels) {
    return "the pixmap would have " + std::to_string(pixels) + " pixels, more than " +
           std::to_string(kMaxRasterPixels);
  }
  bool sheets_have_effects = false;
  for (XmlElement e = xml.first_element(); e; e = e.next_in_document()) {
    if (e.local_name() == "style" && mentions_effect(e.first_text())) sheets_have_effects = true;
  }
  Weigher weigher(xml, sheets_have_effects);
  const Weight w = weigher.weigh(xml.first_element(), 0);
  if (weigher.too_deep()) return "elements nest more than " + std::to_string(kMaxRasterNesting) + " deep";
  if (w.elements > kMaxRasterElements) {
    return "it draws " + std::to_string(w.elements) + " elements, more than " + std::to_string(kMaxRasterElements);
  }
  if (w.text > kMaxRasterTextChars) {
    return "it has " + std::to_string(w.text) + " characters of text, more than " +
           std::to_string(kMaxRasterTextChars);
  }
  if (weigher.longest_run() > kMaxRasterTextRun) {
    return "one of its texts has " + std::to_string(weigher.longest_run()) + " characters, more than " +
           std::to_string(kMaxRasterTextRun);
  }
  if (weigher.largest_written() > kMaxRasterNumber) {
    return "it holds the number " + number_text(weigher.largest_written()) + ", beyond " +
           number_text(kMaxRasterNumber);
  }
  double sheet_fonts = 1.0;
  for (XmlElement e = xml.first_element(); e; e = e.next_in_document()) {
    if (e.local_name() == "style") sheet_fonts = std::max(sheet_fonts, magnification(declared_font_size(e.first_text())));
  }
  const double scale = root_scale(xml.first_element(), pw, ph) * sheet_fonts * w.scale;
  if (!(scale <= kMaxRasterScale)) {
    return "its sizes and transforms magnify it " + number_text(scale) + " times, more than " +
           number_text(kMaxRasterScale);
  }
  if (weigher.image_refusal()) return weigher.image_refusal();
  // Effects count elements, so the product stays far from overflow here.
  if (w.effects * pixels > kMaxRasterEffectPixels) {
    return std::to_string(w.effects) + " filtered or masked elements over " + std::to_string(pixels) +
           " pixels are more than " + std::to_string(kMaxRasterEffectPixels) + " pixels of effects";
  }
  std::optional<std::string> refused;
  const std::uint64_t per_pixel = filter_work(xml, pw, ph, refused);
  if (refused) return refused;
  // Within the effect bound above, so the product stays below 2^64 for any
  // work per pixel up to 2^39; larger work saturates.
  const std::uint64_t work = per_pixel > (std::uint64_t{1} << 39) ? UINT64_MAX
                                                                    : std::max<std::uint64_t>(w.effects, 1) * pixels * per_pixel;
  if (work > kMaxRasterFilterWork) {
    return "its filters take " + std::to_string(work) + " units of work, more than " +
           std::to_string(kMaxRasterFilterWork);
  }
  return std::nullopt;
}

}  // namespace

bool svg_needs_raster_fallback(std::string_view text) {
  auto xml = XmlDocument::parse(text);
  if (!xml) return false;
  static constexpr std::string_view kOutside[] = {"text",   "mask",    "filter",       "marker",
                                                   "symbol", "pattern", "foreignObject"};
  for (XmlElement e = xml->first_element(); e; e = e.next_in_document()) {
    const std::string_view name = e.local_name();
    for (std::string_view n : kOutside) {
      if (name == n) return true;
    }
    if (e.attribute("mask") || e.attribute("filter")) return true;
    if (name == "image") {
      if (auto t = e.attribute("transform")) {
        const std::string low = detail::lower(*t);
        if (low.find("rotate") != std::string::npos || low.find("skew") != std::string::npos ||
            low.find("matrix") != std::string::npos) {
          return true;
        }
      }
    }
  }
  return false;
}

std::optional<std::string> svg_raster_fallback_refusal(std::string_view text, canvas::Pt width,
                                                       canvas::Pt height) {
  const auto xml = XmlDocument::parse(text);
  if (!xml) return std::nullopt;
  const auto pw = pixel_side(width), ph = pixel_side(height);
  if (!pw || !ph) return std::nullopt;
  return refusal(*xml, *pw, *ph);
}

std::optional<std::string> rasterize_svg_to_png_data_uri(std::string_view text, canvas::Pt width,
                                                         canvas::Pt height, std::string* refused) {
  // Our own parser vets the text first: librsvg would otherwise process a
  // DTD and its entities.
  const auto xml = XmlDocument::parse(text);
  if (!xml) return std::nullopt;
  const auto pw = pixel_side(width), ph = pixel_side(height);
  if (!pw || !ph) return std::nullopt;
  if (std::optional<std::string> why = refusal(*xml, *pw, *ph)) {
    if (refused != nullptr) *refused = std::move(*why);
    return std::nullopt;
  }

  // The rasteriser ends the process when an allocation fails: it is called
  // only with room for what the drawing may take (its pixmap and a few
  // intermediate layers of that size, a tree some times its text); without
  // that room the drawing fails as out of memory.
  {
    const std::size_t pixmap_bytes = std::size_t{*pw} * *ph * 4;
    const std::size_t need = kFallbackRoomBytes + kFallbackLayers * pixmap_bytes + kFallbackTreeBytesPerByte * text.size();
    void* room = std::malloc(need);
    if (room == nullptr) throw std::bad_alloc();
    std::free(room);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    if (!threads_can_start(cores + 1)) throw std::bad_alloc();
  }

  std::string unloaded;
  const detail::RsvgLibrary* rsvg = detail::rsvg_library(unloaded);
  if (rsvg == nullptr) {
    if (refused != nullptr) *refused = std::move(unloaded);
    return std::nullopt;
  }

  // The rasteriser never sees a DOCTYPE: ours was skipped unread.
  const std::optional<std::string> cut = without_doctype(text);
  if (cut) text = *cut;
  GError* error = nullptr;
  std::unique_ptr<RsvgHandle, HandleFree> handle(
      rsvg->handle_new_from_data(reinterpret_cast<const guint8*>(text.data()), text.size(), &error), HandleFree{rsvg});
  if (error != nullptr) rsvg->error_free(error);
  if (!handle) return std::nullopt;

  double dw = 0, dh = 0;
  if (!rsvg->handle_get_intrinsic_size_in_pixels(handle.get(), &dw, &dh)) {
    gboolean has_w = FALSE, has_h = FALSE, has_vb = FALSE;
    RsvgLength lw{}, lh{};
    RsvgRectangle vb{};
    rsvg->handle_get_intrinsic_dimensions(handle.get(), &has_w, &lw, &has_h, &lh, &has_vb, &vb);
    if (has_vb) {
      dw = vb.width, dh = vb.height;
    } else {
      dw = *pw, dh = *ph;
    }
  }
  dw = document_side(dw);
  dh = document_side(dh);

  std::unique_ptr<cairo_surface_t, SurfaceFree> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(*pw), static_cast<int>(*ph)));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  {
    std::unique_ptr<cairo_t, ContextFree> cr(cairo_create(surface.get()));
    cairo_scale(cr.get(), *pw / dw, *ph / dh);
    const RsvgRectangle viewport{0, 0, dw, dh};
    if (!rsvg->handle_render_document(handle.get(), cr.get(), &viewport, &error)) {
      if (error != nullptr) rsvg->error_free(error);
      return std::nullopt;
    }
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  }
  cairo_surface_flush(surface.get());

  image::RgbaImage img;
  img.width = *pw;
  img.height = *ph;
  img.pixels.resize(std::size_t{*pw} * *ph * 4);
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (std::uint32_t row = 0; row < *ph; ++row) {
    const auto* src = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(row) * stride);
    std::uint8_t* dst = img.pixels.data() + std::size_t{row} * *pw * 4;
    for (std::uint32_t col = 0; col < *pw; ++col) {
      const std::uint32_t px = src[col];
      const std::uint32_t a = px >> 24;
      const auto unpremultiply = [a](std::uint32_t c) -> std::uint8_t {
        if (a == 0) return 0;
        return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
      };
      dst[4 * col + 0] = unpremultiply((px >> 16) & 0xFF);
      dst[4 * col + 1] = unpremultiply((px >> 8) & 0xFF);
      dst[4 * col + 2] = unpremultiply(px & 0xFF);
      dst[4 * col + 3] = static_cast<std::uint8_t>(a);
    }
  }
  auto png = image::encode_png(img);
  if (!png) return std::nullopt;
  return "data:image/png;base64," + util::base64_encode(std::span<const std::uint8_t>(*png));
}

}  // namespace qv::svg
