// Restoring the canvas state while memory runs out: the guards restore from
// destructors, also while a std::bad_alloc unwinds through them, so the
// restore must neither allocate nor throw.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <type_traits>

#include "canvas/canvas.h"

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

// Running out of memory inside nested guards unwinds through them and leaves
// every save restored.
TEST(CanvasRestore, GuardsRestoreWhileBadAllocUnwinds) {
  Canvas c(Pt::from_milli(100000), Pt::from_milli(100000));
  bool caught = false;
  try {
    ScopedSave outer(c);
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
