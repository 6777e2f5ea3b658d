/*
 * Gives the Python engine object its methods for writing HTML and CSS artifacts to disk and
 * returning what was written. Each wrapper converts its arguments, refuses paths with a NUL byte,
 * runs the engine call, and turns a failure into a Python exception, with a null return meaning
 * that the exception is set. emit_html writes first and writes again if a stylesheet link was
 * added, whereas emit_artifacts prepares both texts in memory, adds the link and then writes the
 * pair once. Both use the same link insertion and the same check for a required link target.
 */
#include "python/artifact_methods.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/artifacts.h"
#include "engine/atomic_file.h"
#include "engine/css_stage.h"
#include "python/convert.h"
#include "python/errors.h"
#include "python/py_ref.h"
#include "python/results.h"
#include "util/io_error.h"
#include "util/utf8.h"

namespace qv::python {
namespace {

// --- the link into the HTML head ---

std::optional<std::string> trimmed_non_blank(const std::optional<std::string>& text) {
  // Unset and all-blank settings both come out as none, so callers need a single test.
  if (!text) return std::nullopt;
  const std::string_view t = util::trim_unicode_white_space(*text);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

// For a double-quoted attribute value. The ampersand goes first so the
// references added after it are not escaped again.
std::string escape_html_attr(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Each input character is looked at once and the output is not scanned again, so an ampersand
  // followed by a quote gives two references and neither is escaped twice.
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\'': out += "&#x27;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// The html field holds the full text whether or not a link was added. At most one flag is set;
// both stay false when there is no target or no closing head tag to insert before.
struct LinkInjection {
  std::string html;
  bool injected = false;
  bool preexisting = false;
};

// The searches are exact and case-sensitive on purpose: the HTML is ours or
// the caller's emitted text, not arbitrary markup to be parsed.
LinkInjection inject_stylesheet_link(std::string html, const std::optional<std::string>& target,
                                     const std::optional<std::string>& media) {
  // The target is tested before the search for an existing link, so without a target preexisting
  // is false even if the HTML already links a stylesheet.
  const auto href = trimmed_non_blank(target);
  if (!href) return {std::move(html), false, false};
  if (html.find("rel=\"stylesheet\"") != std::string::npos || html.find("rel='stylesheet'") != std::string::npos)
    return {std::move(html), false, true};
  std::string link = "<link rel=\"stylesheet\" href=\"" + escape_html_attr(*href) + "\"";
  if (const auto m = trimmed_non_blank(media)) link += " media=\"" + escape_html_attr(*m) + "\"";
  link += " />";
  // The link goes directly before the first closing head tag, after whatever the head already
  // holds. HTML without that tag is returned unchanged.
  const std::size_t head_end = html.find("</head>");
  if (head_end == std::string::npos) return {std::move(html), false, false};
  html.insert(head_end, link);
  return {std::move(html), true, false};
}

// A false result means the ValueError is already set, and the caller must return null without
// raising another. A blank target counts as missing.
bool check_css_link_required(const PdfEnginePayload& p) {
  if (!p.document_css_required || trimmed_non_blank(p.document_css_href)) return true;
  raise_value_error("document_css_required=True but document_css_href is missing");
  return false;
}

// The last component of a path written with "/" or "\" separators; "." and
// empty components do not count and ".." names no file.
std::optional<std::string> file_name_of(std::string_view path) {
  std::string_view last;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    // Keeps the last part that counts: "out/site.css/" gives "site.css" and "out/css/." gives
    // "css". A final ".." is kept on purpose, so that the test below can refuse it instead of
    // falling back to the part before it.
    if (!part.empty() && part != ".") last = part;
    start = end + 1;
  }
  if (last.empty() || last == "..") return std::nullopt;
  return trimmed_non_blank(std::string(last));
}

// Writes the linked HTML over the first write; false with the error set.
bool rewrite_html(const std::filesystem::path& path, const std::string& html) {
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(html.data()), html.size());
  auto written = released([&] { return engine::write_file_atomically(path, bytes); });
  if (!written) {
    // An exception that is already pending is kept; the general message is raised only when there
    // is none.
    if (PyErr_Occurred() == nullptr) raise_value_error("failed to write html artifact: " + written.error().message());
    return false;
  }
  return true;
}

// A null slot means the argument was not passed, and wrapping is then on. None as the result means
// the conversion failed with the error set, which is not the same as a false flag.
std::optional<bool> wrap_arg(PyObject* o) {
  if (o == nullptr) return true;
  auto flag = to_bool(o);
  if (!flag) prefix_argument_error("wrap_document");
  return flag;
}

std::filesystem::path path_of(std::string_view text) { return std::filesystem::path(std::string(text)); }

// The system would stop reading a name at a NUL and write another file;
// refused as the engine's own input/output error.
bool nul_free(std::string_view path) {
  if (path.find('\0') == std::string_view::npos) return true;
  engine_error_to_pyerr(engine::EngineError::io(util::IoError{util::IoErrorKind::InvalidInput,
                                                              "path contains a NUL byte"}));
  return false;
}

// --- methods ---

QV_SIGNATURE(kEmitHtml, "PdfEngine.emit_html()", {"html", nullptr}, {"out_path", nullptr},
             {"wrap_document", "True"});

// The engine writes the file before the link is dealt with, so when a required target is missing
// the ValueError comes with the unlinked HTML already on disk. The second write happens only if a
// link was inserted. The target is document_css_href alone; there is no fallback to a file name as
// in emit_artifacts_job, since no CSS path is known here.
PyObject* emit_html(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    // The slots follow the order of the names in the signature above, so a parameter added there
    // needs the array size and the indexes changed too.
    std::array<PyObject*, 3> s{};
    auto me = enter(self, kEmitHtml, args, kwargs, s);
    if (!me) return nullptr;
    auto html = text_view_arg(s[0], "html");
    if (!html) return nullptr;
    auto out_path = text_view_arg(s[1], "out_path");
    if (!out_path) return nullptr;
    auto wrap = wrap_arg(s[2]);
    if (!wrap) return nullptr;
    if (!nul_free(*out_path)) return nullptr;
    const PdfEnginePayload& p = me->value();
    const auto path = path_of(*out_path);
    auto text = released([&] { return engine::emit_html_document(p.engine, *html, path, *wrap); });
    if (!text) {
      engine_error_to_pyerr(std::move(text.error()));
      return nullptr;
    }
    if (!check_css_link_required(p)) return nullptr;
    LinkInjection linked = inject_stylesheet_link(std::move(*text), p.document_css_href, p.document_css_media);
    if (linked.injected && !rewrite_html(path, linked.html)) return nullptr;
    return text_object(linked.html);
  });
}

QV_SIGNATURE(kEmitCss, "PdfEngine.emit_css()", {"css", nullptr}, {"out_path", nullptr});

// One write and no link handling. The returned text is what the engine produced, which need not
// equal the argument.
PyObject* emit_css(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 2> s{};
    auto me = enter(self, kEmitCss, args, kwargs, s);
    if (!me) return nullptr;
    auto css = text_view_arg(s[0], "css");
    if (!css) return nullptr;
    auto out_path = text_view_arg(s[1], "out_path");
    if (!out_path) return nullptr;
    if (!nul_free(*out_path)) return nullptr;
    auto text = released([&] { return engine::emit_css_text((*me)->engine, *css, path_of(*out_path)); });
    if (!text) {
      engine_error_to_pyerr(std::move(text.error()));
      return nullptr;
    }
    return text_object(*text);
  });
}

PyObject* optional_text(const std::optional<std::string>& text) {
  if (!text) Py_RETURN_NONE;
  return text_object(*text);
}

// Takes over `value`; false with the error set.
bool put(PyObject* dict, const char* key, PyObject* value) {
  // A null value, from a constructor that failed, is reported as false, which lets callers nest
  // the constructor in the call. PyDict_SetItemString takes its own reference, so the one held by
  // v is dropped on return.
  PyRef v = PyRef::steal(value);
  return v && PyDict_SetItemString(dict, key, v.get()) == 0;
}

PyObject* emit_artifacts_job(const PdfEnginePayload& p, std::string_view html, std::string_view css,
                             std::string_view html_path_text, std::string_view css_path_text, bool wrap) {
  // Both paths are checked before any text is prepared or written, so a bad CSS path cannot leave
  // an HTML file behind.
  if (!nul_free(html_path_text) || !nul_free(css_path_text)) return nullptr;
  const auto html_path = path_of(html_path_text);
  const auto css_path = path_of(css_path_text);
  std::string html_text = engine::html_document_text(p.engine, html, wrap);
  const std::string css_text = engine::prepare_css_text(p.engine, css);
  // Without a configured target the link uses the CSS file's own name: "out/site.css" gives
  // "site.css". It can still be none, for example when the path ends in "..".
  std::optional<std::string> href = trimmed_non_blank(p.document_css_href);
  if (!href) href = file_name_of(css_path_text);
  const std::optional<std::string> media = trimmed_non_blank(p.document_css_media);
  // The two files are written together, both or neither: a failed CSS
  // write leaves no new HTML that links a missing or stale stylesheet.
  const auto write_both = [&](std::string_view html_out) {
    auto written = released([&] { return engine::write_artifact_pair(html_path, html_out, css_path, css_text); });
    if (!written) engine_error_to_pyerr(std::move(written.error()));
    return static_cast<bool>(written);
  };
  // This tests the configured target and not href, because the fallback file name does not satisfy
  // document_css_required.
  if (p.document_css_required && !trimmed_non_blank(p.document_css_href)) {
    // Written as they are, without a link, before the error is raised.
    if (!write_both(html_text)) return nullptr;
    // Called only to raise the error; the condition above already makes its result false.
    check_css_link_required(p);
    return nullptr;
  }
  LinkInjection linked = inject_stylesheet_link(std::move(html_text), href, media);
  if (!write_both(linked.html)) return nullptr;

  PyRef d = PyRef::steal(PyDict_New());
  if (!d) return nullptr;
  // The first failed put stops the chain, and d frees the partly filled dict. The html entry is
  // the linked text, the same as in the file. css_link_href reports the target even when no link
  // was inserted, so callers must read css_link_injected to know whether it was used.
  if (!put(d.get(), "html_path", text_object(html_path_text)) ||
      !put(d.get(), "css_path", text_object(css_path_text)) || !put(d.get(), "html", text_object(linked.html)) || !put(d.get(), "css", text_object(css_text)) ||
      !put(d.get(), "css_link_href", optional_text(href)) || !put(d.get(), "css_link_media", optional_text(media)) ||
      !put(d.get(), "css_link_injected", PyBool_FromLong(linked.injected ? 1 : 0)) ||
      !put(d.get(), "css_link_preexisting", PyBool_FromLong(linked.preexisting ? 1 : 0)))
    return nullptr;
  return d.release();
}

QV_SIGNATURE(kEmitArtifacts, "PdfEngine.emit_artifacts()", {"html", nullptr}, {"css", nullptr},
             {"html_path", nullptr}, {"css_path", nullptr}, {"wrap_document", "True"});

PyObject* emit_artifacts(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 5> s{};
    auto me = enter(self, kEmitArtifacts, args, kwargs, s);
    if (!me) return nullptr;
    auto html = text_view_arg(s[0], "html");
    if (!html) return nullptr;
    auto css = text_view_arg(s[1], "css");
    if (!css) return nullptr;
    auto html_path = text_view_arg(s[2], "html_path");
    if (!html_path) return nullptr;
    auto css_path = text_view_arg(s[3], "css_path");
    if (!css_path) return nullptr;
    auto wrap = wrap_arg(s[4]);
    if (!wrap) return nullptr;
    return emit_artifacts_job(me->value(), *html, *css, *html_path, *css_path, *wrap);
  });
}

}  // namespace

// Each row ties a Python name to its wrapper and parameter table; the three must belong to the
// same method.
MethodRow emit_html_row() { return {"emit_html", emit_html, kEmitHtml_params}; }
MethodRow emit_css_row() { return {"emit_css", emit_css, kEmitCss_params}; }
MethodRow emit_artifacts_row() { return {"emit_artifacts", emit_artifacts, kEmitArtifacts_params}; }

}  // namespace qv::python
