/*
 * Turns a finished box into a shared record. The box is compared with the default first, then
 * hashed over some of its fields to pick a bucket in the caller's table, where full equality looks
 * for a match. The hash only narrows the search: it may leave fields out, but equal boxes must
 * hash equal or they would not be shared.
 */
#include "layout/container/box_style.h"

#include <bit>
#include <utility>

namespace qv::layout {

namespace {

constexpr std::size_t kRecordsPerHash = 8;

struct Hasher {
  std::uint64_t h = 1469598103934665603ull;
  // The shifted running value makes order count, so swapping unequal left and right margins
  // normally changes the hash.
  void mix(std::uint64_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); }
  // Equal floats hash equal: both zeros alike.
  void mix(float f) { mix(std::uint64_t{f == 0.0f ? 0u : std::bit_cast<std::uint32_t>(f)}); }
  void mix(canvas::Pt p) { mix(static_cast<std::uint64_t>(p.to_milli())); }
  // Only what Length equality compares for the kind.
  void mix(const style::Length& l) {
    mix(static_cast<std::uint64_t>(l.kind));
    switch (l.kind) {
      case style::Length::Kind::Pt: mix(l.mix.pt); break;
      case style::Length::Kind::Percent: mix(l.mix.percent); break;
      case style::Length::Kind::Em: mix(l.mix.em); break;
      case style::Length::Kind::Rem: mix(l.mix.rem); break;
      case style::Length::Kind::Calc:
        mix(l.mix.pt);
        mix(l.mix.percent);
        mix(l.mix.em);
        mix(l.mix.rem);
        if (l.is_compared()) mix(static_cast<std::uint64_t>(l.combine));
        break;
      default: break;
    }
  }
  void mix(const canvas::Color& c) {
    mix(c.r);
    mix(c.g);
    mix(c.b);
  }
};

// The fields that tell boxes apart most often; equality decides the rest.
std::uint64_t hash_of(const ContainerBox& b) {
  Hasher h;
  for (const auto& l : b.margin) h.mix(l);
  for (const auto& l : b.border_width) h.mix(l);
  for (const auto& l : b.padding) h.mix(l);
  h.mix(b.width);
  h.mix(b.height);
  for (const auto& c : b.border_color) h.mix(c);
  if (b.background) h.mix(*b.background);
  // Only the counts go in: boxes with one shadow each, differing in colour alone, share a bucket
  // and are told apart by equality.
  h.mix(std::uint64_t{b.background_paints.size()});
  h.mix(std::uint64_t{b.box_shadows.size()});
  h.mix(std::uint64_t{b.transforms.size()});
  h.mix(b.opacity);
  return h.h;
}

}  // namespace

const std::shared_ptr<const ContainerBox>& default_container_box() {
  static const std::shared_ptr<const ContainerBox> box = std::make_shared<ContainerBox>();
  return box;
}

std::shared_ptr<const ContainerBox> share_container_box(ContainerBoxTable* table, ContainerBox box) {
  const std::shared_ptr<const ContainerBox>& fallback = default_container_box();
  if (box == *fallback) return fallback;
  if (table == nullptr) return std::make_shared<ContainerBox>(std::move(box));
  std::vector<std::shared_ptr<const ContainerBox>>& bucket = table->by_hash[hash_of(box)];
  for (const auto& held : bucket) {
    if (*held == box) return held;
  }
  auto made = std::make_shared<ContainerBox>(std::move(box));
  // With eight records held, a ninth distinct box of the same hash is returned but not kept, so a
  // later equal one gets another record.
  if (bucket.size() < kRecordsPerHash) bucket.push_back(made);
  return made;
}

}  // namespace qv::layout
