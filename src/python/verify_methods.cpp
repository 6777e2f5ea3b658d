#include "python/verify_methods.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "a11y/engine_view.h"
#include "a11y/pmr.h"
#include "a11y/report/pmr_report.h"
#include "a11y/report/report_inputs.h"
#include "a11y/report/verify_report.h"
#include "a11y/rules.h"
#include "a11y/signals.h"
#include "python/convert.h"
#include "python/errors.h"
#include "python/py_ref.h"
#include "util/io_error.h"
#include "util/utf8.h"

namespace qv::python {
namespace {

// --- the staged files of the html forms ---

// Whole nanoseconds since the epoch; 0 for a clock before it. Read straight
// from the system call so every retry sees a fresh value.
std::string epoch_nanoseconds_text() {
  timespec ts{};
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0) return "0";
  unsigned __int128 ns = static_cast<unsigned __int128>(ts.tv_sec) * 1'000'000'000u +
                         static_cast<unsigned __int128>(ts.tv_nsec);
  if (ns == 0) return "0";
  std::string digits;
  while (ns > 0) {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(ns % 10)));
    ns /= 10;
  }
  return digits;
}

// TMPDIR when set, else /tmp. Not checked here: a directory that cannot be
// written fails the first create with the system's own error.
std::filesystem::path temp_directory() {
  const char* dir = std::getenv("TMPDIR");
  if (dir != nullptr && *dir != '\0') return dir;
  return "/tmp";
}

// A path as text for the reports; bytes that are not UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& p) { return util::utf8_lossy(p.native()); }

// Writes the whole text; an errno value on failure.
int write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// The HTML and CSS of one verification, staged as a pair of new files in the
// temporary directory. Each file is created exclusively, without following a
// symbolic link and readable by the owner only, so a name planted in the
// shared directory can neither redirect the write nor expose the text. The
// files this object created are removed when it goes, on every path; a name
// it did not create is never removed.
class StagedArtifacts {
 public:
  StagedArtifacts() = default;
  StagedArtifacts(const StagedArtifacts&) = delete;
  StagedArtifacts& operator=(const StagedArtifacts&) = delete;
  ~StagedArtifacts() { remove_all(); }

  enum class Which { Html, Css };
  struct Failure {
    Which which;
    int err;
  };

  // Names are prefix + pid + "_" + nanoseconds + ".html" / ".css". When a
  // name is taken the clock is read again and both files get the new pair.
  std::optional<Failure> stage(std::string_view prefix, std::string_view html, std::string_view css) {
    const std::filesystem::path dir = temp_directory();
    const std::string pid = std::to_string(static_cast<long long>(::getpid()));
    // A clock that does not move (or a directory full of planted names)
    // must not spin forever.
    constexpr int kAttempts = 64;
    Failure taken{Which::Html, EEXIST};
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      const std::string stem = std::string(prefix) + pid + "_" + epoch_nanoseconds_text();
      const int html_err = create(dir / (stem + ".html"), html, html_path_);
      if (html_err == EEXIST) {
        taken.which = Which::Html;
        continue;
      }
      if (html_err != 0) return Failure{Which::Html, html_err};
      const int css_err = create(dir / (stem + ".css"), css, css_path_);
      if (css_err == 0) return std::nullopt;
      remove_all();
      if (css_err != EEXIST) return Failure{Which::Css, css_err};
      taken.which = Which::Css;
    }
    return taken;
  }

  const std::filesystem::path& html_path() const { return *html_path_; }
  const std::filesystem::path& css_path() const { return *css_path_; }

 private:
  // 0, or the errno value. On success `slot` names the file; after a failed
  // write the partial file is removed again.
  static int create(const std::filesystem::path& path, std::string_view text,
                    std::optional<std::filesystem::path>& slot) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    int err = write_all(fd, text);
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
      ::unlink(path.c_str());
      return err;
    }
    slot = path;
    return 0;
  }

  void remove_all() noexcept {
    for (auto* slot : {&html_path_, &css_path_}) {
      if (*slot) ::unlink((*slot)->c_str());
      slot->reset();
    }
  }

  std::optional<std::filesystem::path> html_path_;
  std::optional<std::filesystem::path> css_path_;
};

// Raises the write failure of the staged pair with the method's prefixes.
void raise_stage_failure(const StagedArtifacts::Failure& f, std::string_view html_prefix,
                         std::string_view css_prefix) {
  const std::string_view prefix = f.which == StagedArtifacts::Which::Html ? html_prefix : css_prefix;
  raise_value_error(std::string(prefix) + util::os_error_message(f.err));
}

// --- the artifact files of the artifacts forms ---

// Larger artifacts are refused rather than read into memory.
constexpr std::uint64_t kMaxArtifactBytes = std::uint64_t{1} << 30;

// The file's text, or the failure's description. Only regular files are
// read: a FIFO would block the call and a device might never end.
std::optional<std::string> read_text_file(const std::string& path, std::string& error) {
  // The system would read the name only up to the NUL: another file.
  if (path.find('\0') != std::string::npos) {
    error = "path contains a NUL byte";
    return std::nullopt;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = util::os_error_message(errno);
    return std::nullopt;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = util::os_error_message(errno);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? util::os_error_message(EISDIR) : "not a regular file";
    return std::nullopt;
  }
  if (static_cast<std::uint64_t>(st.st_size) > kMaxArtifactBytes) {
    error = "file is larger than 1 GiB";
    return std::nullopt;
  }
  std::string text;
  std::array<char, 65536> buf{};
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error = util::os_error_message(errno);
      return std::nullopt;
    }
    if (n == 0) break;
    if (text.size() + static_cast<std::size_t>(n) > kMaxArtifactBytes) {
      error = "file is larger than 1 GiB";
      return std::nullopt;
    }
    text.append(buf.data(), static_cast<std::size_t>(n));
  }
  if (!util::is_valid_utf8(text)) {
    error = "stream did not contain valid UTF-8";
    return std::nullopt;
  }
  return text;
}

std::optional<std::string> read_artifact(std::string_view path, std::string_view prefix) {
  std::string error;
  auto text = read_text_file(std::string(path), error);
  if (!text) raise_value_error(std::string(prefix) + error);
  return text;
}

// --- arguments ---

a11y::EngineView engine_view(const engine::Engine& eng) {
  a11y::EngineView view;
  if (const auto& lang = eng.pdf_options().document_lang) view.document_lang = *lang;
  if (const auto& title = eng.pdf_options().document_title) view.document_title = *title;
  return view;
}

// A str argument with a default.
std::optional<std::string_view> text_arg_or(PyObject* o, std::string_view name, std::string_view fallback) {
  if (o == nullptr) return fallback;
  return text_view_arg(o, name);
}

// Absent and None both mean no value.
PyObject* optional_object(PyObject* o) { return o == Py_None ? nullptr : o; }

// An int (or __index__) within 64 signed bits; absent or None give none.
bool optional_i64_arg(PyObject* o, std::string_view name, std::optional<std::int64_t>& out) {
  if (o == nullptr || o == Py_None) return true;
  const long long v = PyLong_AsLongLong(o);
  if (v == -1 && PyErr_Occurred()) {
    prefix_argument_error(name);
    return false;
  }
  out = static_cast<std::int64_t>(v);
  return true;
}

// The arguments shared by the accessibility methods after the two texts.
struct A11yArgs {
  std::string_view profile;
  std::string_view mode;
  std::optional<std::string> preview;
  PyObject* a11y_report = nullptr;  // borrowed from the call
  PyObject* claim_evidence = nullptr;
  PyObject* summary = nullptr;
  PyObject* signals = nullptr;
};

template <std::size_t N>
std::optional<A11yArgs> a11y_args(const std::array<PyObject*, N>& s) {
  A11yArgs a;
  auto profile = text_arg_or(s[2], "profile", "strict");
  if (!profile) return std::nullopt;
  a.profile = *profile;
  auto mode = text_arg_or(s[3], "mode", "error");
  if (!mode) return std::nullopt;
  a.mode = *mode;
  if (!optional_text_arg(s[4], "render_preview_png_path", a.preview)) return std::nullopt;
  a.a11y_report = optional_object(s[5]);
  a.claim_evidence = optional_object(s[6]);
  a.summary = optional_object(s[7]);
  a.signals = optional_object(s[8]);
  return a;
}

struct PmrArgs {
  std::string_view profile;
  std::string_view mode;
  a11y::PmrInputs inputs;
  PyObject* summary = nullptr;
  PyObject* signals = nullptr;
};

template <std::size_t N>
std::optional<PmrArgs> pmr_args(const std::array<PyObject*, N>& s) {
  PmrArgs a;
  auto profile = text_arg_or(s[2], "profile", "strict");
  if (!profile) return std::nullopt;
  a.profile = *profile;
  auto mode = text_arg_or(s[3], "mode", "error");
  if (!mode) return std::nullopt;
  a.mode = *mode;
  if (!optional_i64_arg(s[4], "overflow_count", a.inputs.overflow_count) ||
      !optional_i64_arg(s[5], "known_loss_count", a.inputs.known_loss_count) ||
      !optional_i64_arg(s[6], "source_page_count", a.inputs.source_page_count) ||
      !optional_i64_arg(s[7], "render_page_count", a.inputs.render_page_count) ||
      !optional_i64_arg(s[8], "review_queue_items", a.inputs.review_queue_items))
    return std::nullopt;
  a.summary = optional_object(s[9]);
  a.signals = optional_object(s[10]);
  return a;
}

// --- the jobs ---

PyObject* verify_accessibility_html_job(const engine::Engine& eng, std::string_view html, std::string_view css,
                                        const A11yArgs& a) {
  const a11y::A11yEngineResult run = a11y::evaluate_a11y_engine_rules(engine_view(eng), html, a.profile);
  std::optional<a11y::PaginationTraceSummary> summary;
  if (!a11y::parse_pagination_trace_summary(a.summary, summary)) return nullptr;
  std::optional<a11y::DiagnosticSignals> signals;
  if (!a11y::parse_diagnostic_signals(a.signals, signals)) return nullptr;
  StagedArtifacts staged;
  if (auto failed = staged.stage("quirevane_a11y_verify_", html, css)) {
    raise_stage_failure(*failed, "failed to write temp html for verification: ",
                        "failed to write temp css for verification: ");
    return nullptr;
  }
  // The builder validates the mode, so an invalid one is raised with the
  // files already written; `staged` removes them either way.
  return a11y::build_a11y_verify_report(run, path_text(staged.html_path()), path_text(staged.css_path()),
                                        std::string(a.mode), a.preview, a.a11y_report, a.claim_evidence, summary,
                                        signals);
}

PyObject* verify_accessibility_artifacts_job(const engine::Engine& eng, std::string_view html_path,
                                             std::string_view css_path, const A11yArgs& a) {
  auto html = read_artifact(html_path, "failed to read html artifact for accessibility verification: ");
  if (!html) return nullptr;
  // Read only to check the file is readable text; the builder reads it again.
  if (!read_artifact(css_path, "failed to read css artifact for accessibility verification: ")) return nullptr;
  std::optional<a11y::PaginationTraceSummary> summary;
  if (!a11y::parse_pagination_trace_summary(a.summary, summary)) return nullptr;
  std::optional<a11y::DiagnosticSignals> signals;
  if (!a11y::parse_diagnostic_signals(a.signals, signals)) return nullptr;
  const a11y::A11yEngineResult run = a11y::evaluate_a11y_engine_rules(engine_view(eng), *html, a.profile);
  return a11y::build_a11y_verify_report(run, std::string(html_path), std::string(css_path), std::string(a.mode),
                                        a.preview, a.a11y_report, a.claim_evidence, summary, signals);
}

// The byte counts are those of the texts checked.
a11y::PmrResult evaluate_pmr(const engine::Engine& eng, std::string_view html, std::size_t css_bytes, PmrArgs& a,
                             const std::optional<a11y::PaginationTraceSummary>& summary,
                             const std::optional<a11y::DiagnosticSignals>& signals) {
  a.inputs.html_bytes = html.size();
  a.inputs.css_bytes = css_bytes;
  a.inputs.pagination_trace_summary = summary;
  a.inputs.diagnostic_signals = signals;
  return a11y::evaluate_pmr_audits(engine_view(eng), html, a.profile, a.mode, a.inputs);
}

PyObject* verify_paged_media_rank_html_job(const engine::Engine& eng, std::string_view html, std::string_view css,
                                           PmrArgs& a) {
  StagedArtifacts staged;
  if (auto failed = staged.stage("quirevane_pmr_", html, css)) {
    raise_stage_failure(*failed, "failed to write temp html for PMR verification: ",
                        "failed to write temp css for PMR verification: ");
    return nullptr;
  }
  std::optional<a11y::PaginationTraceSummary> summary;
  if (!a11y::parse_pagination_trace_summary(a.summary, summary)) return nullptr;
  std::optional<a11y::DiagnosticSignals> signals;
  if (!a11y::parse_diagnostic_signals(a.signals, signals)) return nullptr;
  const a11y::PmrResult result = evaluate_pmr(eng, html, css.size(), a, summary, signals);
  return a11y::build_pmr_report(result, path_text(staged.html_path()), path_text(staged.css_path()), summary, signals);
}

PyObject* verify_paged_media_rank_artifacts_job(const engine::Engine& eng, std::string_view html_path,
                                                std::string_view css_path, PmrArgs& a) {
  auto html = read_artifact(html_path, "failed to read html artifact for PMR verification: ");
  if (!html) return nullptr;
  auto css = read_artifact(css_path, "failed to read css artifact for PMR verification: ");
  if (!css) return nullptr;
  std::optional<a11y::PaginationTraceSummary> summary;
  if (!a11y::parse_pagination_trace_summary(a.summary, summary)) return nullptr;
  std::optional<a11y::DiagnosticSignals> signals;
  if (!a11y::parse_diagnostic_signals(a.signals, signals)) return nullptr;
  const a11y::PmrResult result = evaluate_pmr(eng, *html, css->size(), a, summary, signals);
  return a11y::build_pmr_report(result, std::string(html_path), std::string(css_path), summary, signals);
}

// --- methods ---

QV_SIGNATURE(kVerifyA11yHtml, "PdfEngine.verify_accessibility_html()", {"html", nullptr}, {"css", "\"\""},
             {"profile", "\"strict\""}, {"mode", "\"error\""}, {"render_preview_png_path", "None"},
             {"a11y_report", "None"}, {"claim_evidence", "None"}, {"pagination_trace_summary", "None"},
             {"diagnostic_signals", "None"});
QV_SIGNATURE(kVerifyA11yArtifacts, "PdfEngine.verify_accessibility_artifacts()", {"html_path", nullptr},
             {"css_path", nullptr}, {"profile", "\"strict\""}, {"mode", "\"error\""},
             {"render_preview_png_path", "None"}, {"a11y_report", "None"}, {"claim_evidence", "None"},
             {"pagination_trace_summary", "None"}, {"diagnostic_signals", "None"});
QV_SIGNATURE(kVerifyPmrHtml, "PdfEngine.verify_paged_media_rank_html()", {"html", nullptr}, {"css", "\"\""},
             {"profile", "\"strict\""}, {"mode", "\"error\""}, {"overflow_count", "None"}, {"known_loss_count", "None"},
             {"source_page_count", "None"}, {"render_page_count", "None"}, {"review_queue_items", "None"},
             {"pagination_trace_summary", "None"}, {"diagnostic_signals", "None"});
QV_SIGNATURE(kVerifyPmrArtifacts, "PdfEngine.verify_paged_media_rank_artifacts()", {"html_path", nullptr},
             {"css_path", nullptr}, {"profile", "\"strict\""}, {"mode", "\"error\""}, {"overflow_count", "None"},
             {"known_loss_count", "None"}, {"source_page_count", "None"}, {"render_page_count", "None"},
             {"review_queue_items", "None"}, {"pagination_trace_summary", "None"}, {"diagnostic_signals", "None"});

// The two texts (or paths) first; the second has a default only for the
// html forms.
template <std::size_t N>
std::optional<std::pair<std::string_view, std::string_view>> first_two(const std::array<PyObject*, N>& s,
                                                                        const char* first, const char* second) {
  auto a = text_view_arg(s[0], first);
  if (!a) return std::nullopt;
  auto b = text_arg_or(s[1], second, "");
  if (!b) return std::nullopt;
  return std::pair{*a, *b};
}

PyObject* verify_accessibility_html(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 9> s{};
    auto me = enter(self, kVerifyA11yHtml, args, kwargs, s);
    if (!me) return nullptr;
    auto texts = first_two(s, "html", "css");
    if (!texts) return nullptr;
    auto a = a11y_args(s);
    if (!a) return nullptr;
    return verify_accessibility_html_job((*me)->engine, texts->first, texts->second, *a);
  });
}

PyObject* verify_accessibility_artifacts(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 9> s{};
    auto me = enter(self, kVerifyA11yArtifacts, args, kwargs, s);
    if (!me) return nullptr;
    auto paths = first_two(s, "html_path", "css_path");
    if (!paths) return nullptr;
    auto a = a11y_args(s);
    if (!a) return nullptr;
    return verify_accessibility_artifacts_job((*me)->engine, paths->first, paths->second, *a);
  });
}

PyObject* verify_paged_media_rank_html(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 11> s{};
    auto me = enter(self, kVerifyPmrHtml, args, kwargs, s);
    if (!me) return nullptr;
    auto texts = first_two(s, "html", "css");
    if (!texts) return nullptr;
    auto a = pmr_args(s);
    if (!a) return nullptr;
    return verify_paged_media_rank_html_job((*me)->engine, texts->first, texts->second, *a);
  });
}

PyObject* verify_paged_media_rank_artifacts(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 11> s{};
    auto me = enter(self, kVerifyPmrArtifacts, args, kwargs, s);
    if (!me) return nullptr;
    auto paths = first_two(s, "html_path", "css_path");
    if (!paths) return nullptr;
    auto a = pmr_args(s);
    if (!a) return nullptr;
    return verify_paged_media_rank_artifacts_job((*me)->engine, paths->first, paths->second, *a);
  });
}

}  // namespace

MethodRow verify_accessibility_html_row() {
  return {"verify_accessibility_html", verify_accessibility_html, kVerifyA11yHtml_params};
}
MethodRow verify_accessibility_artifacts_row() {
  return {"verify_accessibility_artifacts", verify_accessibility_artifacts, kVerifyA11yArtifacts_params};
}
MethodRow verify_paged_media_rank_html_row() {
  return {"verify_paged_media_rank_html", verify_paged_media_rank_html, kVerifyPmrHtml_params};
}
MethodRow verify_paged_media_rank_artifacts_row() {
  return {"verify_paged_media_rank_artifacts", verify_paged_media_rank_artifacts, kVerifyPmrArtifacts_params};
}

}  // namespace qv::python
