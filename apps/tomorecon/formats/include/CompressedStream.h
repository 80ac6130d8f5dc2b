#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tomorecon {

// zlib streams, as MetaImage stores compressed data (CompressedData = True).
class CompressedStream {
 public:
  // The most bytes a zlib stream can inflate to per byte: 1032, deflate's
  // limit (a match of 258 bytes in two bits, at best).
  static constexpr std::uint64_t kMaxExpansion = 1032;

  // Inflates `size` bytes of a zlib stream into exactly `outBytes` bytes at
  // `out`.  A stream that ends early, holds more data, is corrupt or is
  // followed by stray bytes is an Error naming `name`.
  static void Inflate(const unsigned char* data, std::size_t size, unsigned char* out, std::size_t outBytes,
                      const std::string& name);
  // The zlib stream of `size` bytes.
  static std::vector<unsigned char> Deflate(const unsigned char* data, std::size_t size);

  // Inflates a stream piece by piece, in order, from memory or from `size`
  // bytes that `pull` hands over (it fills exactly the bytes asked for, or
  // throws), so that frames can be taken out of a compressed stack without
  // holding it whole.  The stream must inflate to `outBytes`.
  using Pull = std::function<void(unsigned char* out, std::size_t n)>;
  class Reader {
   public:
    Reader(const unsigned char* data, std::size_t size, std::uint64_t outBytes, std::string name);
    Reader(Pull pull, std::uint64_t size, std::uint64_t outBytes, std::string name);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The next `n` bytes of the inflated data into `out` (nullptr: skipped).
    void Read(unsigned char* out, std::uint64_t n);
    // Checks that the stream ends exactly here and nothing follows it.
    void Finish();

   private:
    void Refill();
    [[noreturn]] void Truncated() const;
    // Error for a stream that runs on past the image: corrupt, or longer than the header says.
    [[noreturn]] void TooLong();
    struct State;
    std::unique_ptr<State> state_;
  };
};

}  // namespace tomorecon
