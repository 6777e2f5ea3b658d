#pragma once
// The deterministic hash files behind every `deterministic_hash` argument:
// the SHA-256 of output bytes or of a written file as 64 lower-case hex
// digits, and the file that holds exactly those 64 bytes. Plain values in and
// out; the callers raise the message as a ValueError.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "util/result.h"

namespace qv::python {

std::string digest_sha256_hex(std::span<const std::uint8_t> bytes);

// Streams the file through one 8192-byte buffer. Errors: "failed to open
// output file for hashing: {io}" or "failed to read output file for
// hashing: {io}".
util::Result<std::string, std::string> sha256_file_hex(const std::filesystem::path& path);

// Writes `text` as the whole file, through a temporary file renamed over the
// target, so a failed write leaves no half-written hash file (and an earlier
// one untouched). Error: "failed to write deterministic hash file: {io}".
util::Status<std::string> write_hash_file(const std::filesystem::path& path, std::string_view text);

// Before a file render: a hash file that could not be written, or that names
// the output file itself (the digest would replace the PDF), is refused now,
// before the output is replaced. A hash path naming a FIFO or a device is
// not tried (opening it would wait for a reader). Error: "failed to write
// deterministic hash file: {reason}".
util::Status<std::string> check_hash_file(const std::filesystem::path& path, const std::filesystem::path& output);

}  // namespace qv::python
