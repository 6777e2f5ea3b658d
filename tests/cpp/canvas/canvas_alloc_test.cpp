// Restoring the canvas state while memory runs out: the guards restore from
// destructors, also while a std::bad_alloc unwinds through them, so the
// restore must neither allocate nor throw.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <optional>
#include <string_view>
#include <type_traits>

#include "canvas/canvas.h"
#include "canvas/decoration.h"

namespace {

// While set, every allocation of this test binary fails.
bool g_fail_allocations = false;

}  // namespace

void* operator new(std::size_t size) {
  if (g_fail_allocations) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Not inlined, so that the compiler does not pair the free with a new
// expression it sees elsewhere.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace qv::canvas {
namespace {

static_assert(noexcept(std::declval<Canvas&>().restore_state()));
static_assert(std::is_nothrow_destructible_v<ScopedSave>);
static_assert(std::is_nothrow_destructible_v<ScopedAlpha>);
static_assert(std::is_nothrow_destructible_v<ScopedDecoration>);

struct FailAllocations {
  FailAllocations() { g_fail_allocations = true; }
  ~FailAllocations() { g_fail_allocations = false; }
};

std::size_t count_of(const Canvas& c, std::size_t kind) {
  std::size_t n = 0;
  for (const Command& cmd : c.commands()) n += cmd.kind() == kind ? 1 : 0;
  return n;
}

constexpr std::size_t kSave = 0;
constexpr std::size_t kRestore = 1;

std::size_t decoration_marks(const Canvas& c, std::string_view value) {
  std::size_t n = 0;
  for (const Command& cmd : c.commands()) {
    const auto* m = cmd.get_if<cmd::Meta>();
    n += m != nullptr && m->key == kDecorationKey && m->value == value ? 1 : 0;
  }
  return n;
}

// Open saves at many depths, the command list then filled up to the room
// kept for their restores: every restore still finds room.
TEST(CanvasRestore, RestoresWithoutAllocatingAtAnyDepth) {
  for (std::size_t depth : {1u, 2u, 7u, 64u, 1000u}) {
    Canvas c(Pt::from_milli(100000), Pt::from_milli(100000));
    for (std::size_t i = 0; i < depth; ++i) {
      c.save_state();
      c.set_font_name(i % 2 == 0 ? "DejaVu Sans Condensed Bold" : "Liberation Serif Italic");  // heap strings
    }
    while (c.commands().capacity() - c.commands().size() > depth) c.draw_rect(Pt(), Pt(), Pt(), Pt());
    ASSERT_EQ(c.commands().capacity() - c.commands().size(), depth);
    {
      FailAllocations fail;
      for (std::size_t i = 0; i < depth; ++i) c.restore_state();
    }
    EXPECT_EQ(count_of(c, kRestore), depth) << depth;
    EXPECT_EQ(c.state().font_name, "Helvetica");
  }
}

// The same on later pages, whose lists start with room for about as many
// commands as the page before held: the room for the restores is kept
// whether the list grew, started sized, or starts after an empty page.
TEST(CanvasRestore, RestoresWithoutAllocatingOnLaterPages) {
  for (std::size_t before : {0u, 1u, 100u, 5000u}) {
    Canvas c(Pt::from_milli(100000), Pt::from_milli(100000));
    for (std::size_t i = 0; i < before; ++i) c.draw_rect(Pt(), Pt(), Pt(), Pt());
    c.show_page();
    c.show_page();  // an empty page between
    for (std::size_t i = 0; i < before; ++i) c.draw_rect(Pt(), Pt(), Pt(), Pt());
    c.show_page();
    const std::size_t depth = 3;
    for (std::size_t i = 0; i < depth; ++i) c.save_state();
    while (c.commands().capacity() - c.commands().size() > depth) c.draw_rect(Pt(), Pt(), Pt(), Pt());
    {
      FailAllocations fail;
      for (std::size_t i = 0; i < depth; ++i) c.restore_state();
    }
    EXPECT_EQ(count_of(c, kRestore), depth) << before;
    EXPECT_EQ(c.page_count(), 3u);
  }
}

// A decoration whose end finds no memory leaves the end out instead of
// throwing from its destructor.
TEST(CanvasRestore, DecorationEndWithoutMemoryIsLeftOut) {
  Canvas c(Pt::from_milli(100000), Pt::from_milli(100000));
  {
    std::optional<FailAllocations> fail;  // outlives the guard
    ScopedDecoration decoration(c);
    c.draw_rect(Pt(), Pt(), Pt(), Pt());
    while (c.commands().capacity() > c.commands().size()) c.draw_rect(Pt(), Pt(), Pt(), Pt());
    fail.emplace();
  }
  EXPECT_EQ(decoration_marks(c, kDecorationBegin), 1u);
  EXPECT_EQ(decoration_marks(c, kDecorationEnd), 0u);
  // With memory it is recorded.
  { ScopedDecoration decoration(c); c.draw_rect(Pt(), Pt(), Pt(), Pt()); }
  EXPECT_EQ(decoration_marks(c, kDecorationEnd), 1u);
}

// Running out of memory inside nested guards unwinds through them and leaves
// every save restored.
TEST(CanvasRestore, GuardsRestoreWhileBadAllocUnwinds) {
  Canvas c(Pt::from_milli(100000), Pt::from_milli(100000));
  bool caught = false;
  try {
    ScopedSave outer(c);
    ScopedDecoration decoration(c);
    ScopedAlpha alpha(c, 0.5f);
    ScopedSave inner(c);
    FailAllocations fail;
    for (;;) c.draw_rect(Pt(), Pt(), Pt(), Pt());
  } catch (const std::bad_alloc&) {
    caught = true;
  }
  EXPECT_TRUE(caught);
  EXPECT_EQ(count_of(c, kSave), 3u);
  EXPECT_EQ(count_of(c, kRestore), 3u);
  EXPECT_EQ(decoration_marks(c, kDecorationBegin), 1u);
  EXPECT_EQ(decoration_marks(c, kDecorationEnd), 1u);
  EXPECT_EQ(c.commands().back().kind(), kRestore);
}

// A save that cannot reserve room for its restore fails before it opens.
TEST(CanvasRestore, SaveThatCannotReserveLeavesNothingOpen) {
  Canvas c(Pt::from_milli(100000), Pt::from_milli(100000));
  c.save_state();  // the snapshot stack keeps its room
  c.restore_state();
  while (c.commands().size() < c.commands().capacity()) c.draw_rect(Pt(), Pt(), Pt(), Pt());
  const std::size_t before = c.commands().size();
  {
    FailAllocations fail;
    EXPECT_THROW(c.save_state(), std::bad_alloc);
    c.restore_state();  // nothing open: nothing appended
  }
  EXPECT_EQ(c.commands().size(), before);
  EXPECT_EQ(count_of(c, kSave), 1u);
  EXPECT_EQ(count_of(c, kRestore), 1u);
}

}  // namespace
}  // namespace qv::canvas
