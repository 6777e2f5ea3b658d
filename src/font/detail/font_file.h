#pragma once
// Font files registered by path and read on first use.
//
// Registration reads a file's table directory and the tables the parser
// opens a face with (names, style, character map); the glyph outlines,
// usually most of the file, are read only when a render first needs the
// font's bytes (to measure, shape, embed or rasterise it). That read takes
// the whole file in one call into a buffer of its final size, after checking
// that the file is still the one registered (device, inode, size,
// modification time, table directory); a file changed, cut short or removed
// in between is refused then, and the font has no bytes. Once read, the
// bytes never change, whatever happens to the file.
//
// The files are shared process-wide: a later registration of the same file,
// unchanged, takes the same record, so that its bytes are read once for
// every engine holding it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>


namespace qv::font::detail {

// What identifies the contents of a file without reading it.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t mtime_sec = 0;
  std::int64_t mtime_nsec = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

// What registration learnt of a face, kept with the file so that a later
// registration of the same unchanged file under the same path parses
// nothing.
struct FaceDescription {
  std::string primary;
  std::vector<std::string> aliases;
  bool is_cff = false;
  bool styled = false;  // bold or italic by the face's style flags
  std::string family_key;
  std::uint16_t weight = 400;
  bool italic = false;
  std::uint16_t width = 5;
  std::uint64_t covered = 0;  // characters with a glyph
  friend bool operator==(const FaceDescription&, const FaceDescription&) = default;
};

class FontFile {
 public:
  FontFile(std::string path, FileIdentity identity, std::vector<std::uint8_t> directory)
      : path_(std::move(path)), identity_(identity), directory_(std::move(directory)) {}
  FontFile(const FontFile&) = delete;
  FontFile& operator=(const FontFile&) = delete;

  const std::string& path() const { return path_; }
  const FileIdentity& identity() const { return identity_; }

  // The whole file, read on the first call from any thread (later calls
  // wait for it); empty when the file was refused then.
  std::span<const std::uint8_t> bytes() const;
  // Why bytes() is empty: the file changed, was cut short or removed since
  // it was registered, or could not be read. Nothing before the first
  // bytes() call and after a successful one.
  std::optional<std::string> refusal() const;
  // Whether the first bytes() call has been made.
  bool is_read() const { return loaded_.load(std::memory_order_acquire); }

  // The description made at registration, for a later registration under
  // the same path; set once, by the first registration.
  const FaceDescription* description() const { return description_.get(); }
  void set_description(std::unique_ptr<const FaceDescription> d) { description_ = std::move(d); }

 private:
  void load() const;

  std::string path_;
  FileIdentity identity_;
  std::vector<std::uint8_t> directory_;  // the table directory as registered
  std::unique_ptr<const FaceDescription> description_;
  mutable std::once_flag once_;
  mutable std::vector<std::uint8_t> bytes_;
  mutable std::optional<std::string> refusal_;
  mutable std::atomic<bool> loaded_{false};
};

// A font file opened for registration: its identity, and reads at offsets
// that are counted.
class FontFileReader {
 public:
  // The regular file at `path` of at most `max_bytes`, or the reason it is
  // refused ("not a regular file (FIFO)", the system's text, ...). Never
  // waits on a FIFO.
  static std::optional<FontFileReader> open(const std::string& path, std::uint64_t max_bytes, std::string& why);
  FontFileReader(FontFileReader&& other) noexcept;
  FontFileReader& operator=(FontFileReader&&) = delete;
  ~FontFileReader();

  const FileIdentity& identity() const { return identity_; }
  // Up to `n` bytes at `offset` (fewer at the end of the file).
  std::size_t read_at(std::uint64_t offset, std::uint8_t* out, std::size_t n) const;

 private:
  FontFileReader(int fd, FileIdentity identity) : fd_(fd), identity_(identity) {}
  int fd_ = -1;
  FileIdentity identity_;
};

// The live record of a file with this identity, if some registry holds one.
std::shared_ptr<FontFile> shared_font_file(const FileIdentity& identity);
// Makes `file` the record later registrations of its identity share.
void share_font_file(const std::shared_ptr<FontFile>& file);

// Bytes read from font files registered by path, over the whole process:
// what registration reads and what first use reads.
std::uint64_t font_file_bytes_read();
// Reads made of them (calls of the reader, each of any length).
std::uint64_t font_file_reads();

}  // namespace qv::font::detail
