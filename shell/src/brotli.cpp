/*
 * Decompresses one complete in-memory brotli stream through a 64 KiB output buffer, appending each
 * round's output to the result until the decoder reports the end.
 */
#include "src/brotli.h"

#include <memory>

#include <brotli/decode.h>

namespace shell {

std::expected<std::vector<std::uint8_t>, std::string> brotli_decompress(std::span<const std::uint8_t> data) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::unexpected("out of memory");
  std::vector<std::uint8_t> out;
  std::uint8_t chunk[64 * 1024];
  std::size_t available_in = data.size();
  const std::uint8_t* next_in = data.data();
  while (true) {
    std::size_t available_out = sizeof chunk;
    std::uint8_t* next_out = chunk;
    auto result = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out,
                                                &next_out, nullptr);
    // Whatever this round produced is kept before the result is judged, since NEEDS_MORE_OUTPUT
    // comes back with a full chunk.
    out.insert(out.end(), chunk, next_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes left after the end of the stream count as corruption.
        if (available_in != 0) return std::unexpected("brotli stream is corrupt");
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // All the input was given at once, so a request for more means the stream was cut short.
        return std::unexpected("brotli stream is truncated");
      case BROTLI_DECODER_RESULT_ERROR:
        return std::unexpected("brotli stream is corrupt");
    }
  }
}

}  // namespace shell
