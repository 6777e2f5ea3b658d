#include "canvas/command.h"

#include <iterator>

namespace qv::canvas {
namespace {

// The nested list of a form definition; nothing for every other command.
const std::vector<Command>* nested(const CommandVariant& v) {
  if (const auto* f = std::get_if<cmd::DefineForm>(&v)) return &f->commands;
  if (const auto* f = std::get_if<cmd::DefineIsolatedForm>(&v)) return &f->commands;
  return nullptr;
}

std::vector<Command>* nested(CommandVariant& v) {
  if (auto* f = std::get_if<cmd::DefineForm>(&v)) return &f->commands;
  if (auto* f = std::get_if<cmd::DefineIsolatedForm>(&v)) return &f->commands;
  return nullptr;
}

bool has_nested(const CommandVariant& v) {
  const std::vector<Command>* list = nested(v);
  return list != nullptr && !list->empty();
}

template <class Form>
Form form_shell(const Form& f) {
  Form out;
  out.resource_id = f.resource_id;
  out.width = f.width;
  out.height = f.height;
  return out;
}

// A copy of the command without the commands nested in it.
CommandVariant shell_of(const CommandVariant& v) {
  if (const auto* f = std::get_if<cmd::DefineForm>(&v)) return form_shell(*f);
  if (const auto* f = std::get_if<cmd::DefineIsolatedForm>(&v)) return form_shell(*f);
  return v;
}

template <class Form>
bool same_form_shell(const Form& a, const Form& b) {
  return a.resource_id == b.resource_id && a.width == b.width && a.height == b.height &&
         a.commands.size() == b.commands.size();
}

// Equal apart from the nested commands themselves (their counts included).
bool same_shell(const CommandVariant& a, const CommandVariant& b) {
  if (a.index() != b.index()) return false;
  if (const auto* f = std::get_if<cmd::DefineForm>(&a)) {
    return same_form_shell(*f, *std::get_if<cmd::DefineForm>(&b));
  }
  if (const auto* f = std::get_if<cmd::DefineIsolatedForm>(&a)) {
    return same_form_shell(*f, *std::get_if<cmd::DefineIsolatedForm>(&b));
  }
  return a == b;  // holds no commands, so this does not recurse
}

bool is_form(const Command& c) {
  return c.is<cmd::DefineForm>() || c.is<cmd::DefineIsolatedForm>();
}

}  // namespace

Command::Command(const Command& other) : v(shell_of(other.v)) {
  if (!has_nested(other.v)) return;
  struct Frame {
    const std::vector<Command>* from;
    std::size_t next;
    std::vector<Command>* to;  // reserved to the full size: its elements never move
  };
  std::vector<Frame> stack;
  std::vector<Command>* to = nested(v);
  to->reserve(nested(other.v)->size());
  stack.push_back({nested(other.v), 0, to});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.from->size()) {
      stack.pop_back();
      continue;
    }
    const Command& source = (*top.from)[top.next++];
    std::vector<Command>* list = top.to;
    list->push_back(Command(shell_of(source.v)));
    if (has_nested(source.v)) {
      std::vector<Command>* inner = nested(list->back().v);
      inner->reserve(nested(source.v)->size());
      stack.push_back({nested(source.v), 0, inner});
    }
  }
}

Command& Command::operator=(const Command& other) {
  if (this != &other) {
    Command copy(other);
    v = std::move(copy.v);
  }
  return *this;
}

Command::~Command() {
  std::vector<Command>* list = nested(v);
  if (list == nullptr || list->empty()) return;
  // The nested commands move to one flat list and are dropped one by one,
  // each emptied of its own nested commands first.
  std::vector<Command> pending = std::move(*list);
  list->clear();
  while (!pending.empty()) {
    Command last = std::move(pending.back());
    pending.pop_back();
    std::vector<Command>* inner = nested(last.v);
    if (inner == nullptr || inner->empty()) continue;
    try {
      pending.insert(pending.end(), std::make_move_iterator(inner->begin()),
                     std::make_move_iterator(inner->end()));
      inner->clear();
    } catch (...) {
      // Out of memory: the insertion had no effect, and `last` drops its
      // own commands the ordinary way.
    }
  }
}

bool operator==(const Command& a, const Command& b) {
  if (!same_shell(a.v, b.v)) return false;
  if (!has_nested(a.v)) return true;
  struct Frame {
    const std::vector<Command>* a;
    const std::vector<Command>* b;  // as long as `a`: the shells compared the counts
    std::size_t next;
  };
  std::vector<Frame> stack{{nested(a.v), nested(b.v), 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.a->size()) {
      stack.pop_back();
      continue;
    }
    const Command& x = (*top.a)[top.next];
    const Command& y = (*top.b)[top.next];
    ++top.next;
    if (!same_shell(x.v, y.v)) return false;
    if (has_nested(x.v)) stack.push_back({nested(x.v), nested(y.v), 0});
  }
  return true;
}

std::size_t cap_form_nesting(std::vector<Command>& commands, std::size_t max_levels) {
  struct Frame {
    std::vector<Command>* list;
    std::size_t level;  // of the forms defined directly in `list`
  };
  std::size_t removed = 0;
  std::vector<Frame> stack{{&commands, 1}};
  while (!stack.empty()) {
    const Frame top = stack.back();
    stack.pop_back();
    if (top.level > max_levels) {
      removed += std::erase_if(*top.list, is_form);
      continue;
    }
    for (Command& c : *top.list) {
      if (has_nested(c.v)) stack.push_back({nested(c.v), top.level + 1});
    }
  }
  return removed;
}

}  // namespace qv::canvas
