/*
 * Builds single canvas commands from plain strings and numbers, so a command list can be written
 * inline in a test. Text arguments are taken by value and moved into the command.
 */
#pragma once
// Command-list builders for the traces tests.

#include <string>
#include <vector>

#include "canvas/command.h"

namespace qv::traces::testing {

// The double is narrowed to float first, so 0.1, which float cannot hold exactly, reaches from_f32
// already rounded.
inline canvas::Pt pt(double v) { return canvas::Pt::from_f32(static_cast<float>(v)); }
inline canvas::Command meta(std::string k, std::string v) { return canvas::cmd::Meta{std::move(k), std::move(v)}; }
inline canvas::Command draw(std::string text, double x = 10, double y = 20) {
  return canvas::cmd::DrawString{pt(x), pt(y), std::move(text)};
}
inline canvas::Command font(std::string name) { return canvas::cmd::SetFontName{std::move(name)}; }
inline canvas::Command tag(std::string role) {
  canvas::cmd::BeginTag t;
  t.role = std::move(role);
  return t;
}
inline canvas::Command define_form(std::string id, std::vector<canvas::Command> body) {
  canvas::cmd::DefineForm f;
  f.resource_id = std::move(id);
  f.commands = std::move(body);
  return f;
}
inline canvas::Command draw_form(std::string id) {
  canvas::cmd::DrawForm f;
  f.resource_id = std::move(id);
  return f;
}

}  // namespace qv::traces::testing
