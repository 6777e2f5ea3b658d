// quirevane_core gathers the subsystem libraries; this unit gives the
// archive a member of its own so every toolchain accepts it.
namespace qv { int core_anchor = 0; }
