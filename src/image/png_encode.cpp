#include <spng.h>

#include <cstdlib>
#include <memory>

#include "image/encode.h"

namespace qv::image {
namespace {

struct CtxFree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

util::Unexpected<EncodeError> failure(std::string_view what) {
  std::string message("PNG encoding: ");
  message += what;
  return util::unexpected(EncodeError{std::move(message)});
}

}  // namespace

util::Result<std::vector<std::uint8_t>, EncodeError> encode_png(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0) return failure("image is empty");
  if (image.width > 0x7fffffffu || image.height > 0x7fffffffu) return failure("image is too large");
  std::uint64_t expected = std::uint64_t{image.width} * image.height * 4;
  if (image.pixels.size() != expected) return failure("pixel buffer does not match the image size");

  std::unique_ptr<spng_ctx, CtxFree> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) return failure("out of memory");
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = image.width;
  ihdr.height = image.height;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  if (int rc = spng_set_ihdr(ctx.get(), &ihdr)) return failure(spng_strerror(rc));
  if (int rc = spng_encode_image(ctx.get(), image.pixels.data(), image.pixels.size(), SPNG_FMT_PNG,
                                 SPNG_ENCODE_FINALIZE))
    return failure(spng_strerror(rc));

  std::size_t len = 0;
  int rc = 0;
  // The buffer comes from the context's allocator, which is malloc by default.
  std::unique_ptr<void, decltype(&std::free)> buffer(spng_get_png_buffer(ctx.get(), &len, &rc),
                                                     &std::free);
  if (!buffer) return failure(rc ? spng_strerror(rc) : "no output");
  const auto* data = static_cast<const std::uint8_t*>(buffer.get());
  return std::vector<std::uint8_t>(data, data + len);
}

}  // namespace qv::image
