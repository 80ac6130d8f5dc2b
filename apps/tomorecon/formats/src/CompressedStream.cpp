#include "CompressedStream.h"

#include <zlib.h>

#include <algorithm>

#include "Error.h"

namespace tomorecon {
namespace {

// zlib counts in 32-bit units; larger buffers go through in pieces of this size.
constexpr std::uint64_t kPiece = std::uint64_t{1} << 30;
// Bytes read from a file at a time.
constexpr std::size_t kFileChunk = std::size_t{1} << 20;

uInt Piece(std::uint64_t left) { return static_cast<uInt>(std::min(left, kPiece)); }

class Deflater {
 public:
  Deflater() {
    if (deflateInit(&stream_, Z_DEFAULT_COMPRESSION) != Z_OK) throw Error("zlib: cannot start compressing");
  }
  ~Deflater() { deflateEnd(&stream_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  z_stream& Stream() { return stream_; }

 private:
  z_stream stream_{};
};

}  // namespace

// The z_stream and where its input comes from; inflateEnd on every path.
struct CompressedStream::Reader::State {
  z_stream z{};
  bool started = false;
  bool ended = false;
  std::string name;
  std::uint64_t outBytes = 0, produced = 0;
  const unsigned char* memory = nullptr;
  Pull pull;
  std::uint64_t inLeft = 0;  // input bytes not yet handed to zlib
  std::vector<unsigned char> chunk;
  ~State() {
    if (started) inflateEnd(&z);
  }
};

CompressedStream::Reader::Reader(const unsigned char* data, std::size_t size, std::uint64_t outBytes,
                                 std::string name)
    : state_(std::make_unique<State>()) {
  state_->name = std::move(name);
  state_->outBytes = outBytes;
  state_->memory = data;
  state_->inLeft = size;
  if (inflateInit(&state_->z) != Z_OK) throw Error("zlib: cannot start decompressing");
  state_->started = true;
}

CompressedStream::Reader::Reader(Pull pull, std::uint64_t size, std::uint64_t outBytes, std::string name)
    : state_(std::make_unique<State>()) {
  state_->name = std::move(name);
  state_->outBytes = outBytes;
  state_->pull = std::move(pull);
  state_->inLeft = size;
  if (inflateInit(&state_->z) != Z_OK) throw Error("zlib: cannot start decompressing");
  state_->started = true;
}

CompressedStream::Reader::~Reader() = default;

void CompressedStream::Reader::Refill() {
  State& s = *state_;
  if (s.z.avail_in > 0 || s.inLeft == 0) return;
  if (s.memory) {
    s.z.next_in = const_cast<unsigned char*>(s.memory);
    s.z.avail_in = Piece(s.inLeft);
    s.memory += s.z.avail_in;
    s.inLeft -= s.z.avail_in;
    return;
  }
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(s.inLeft, kFileChunk));
  s.chunk.resize(n);
  s.pull(s.chunk.data(), n);
  s.z.next_in = s.chunk.data();
  s.z.avail_in = static_cast<uInt>(n);
  s.inLeft -= n;
}

void CompressedStream::Reader::Truncated() const {
  // Every byte of the image but not the stream's end: what is cut off is its checksum.
  if (state_->produced == state_->outBytes) {
    throw Error(state_->name + ": truncated compressed data: the stream ends after all " +
                std::to_string(state_->outBytes) +
                " bytes of the image, before its checksum; the file is cut short");
  }
  throw Error(state_->name + ": truncated compressed data: the stream ends after " +
              std::to_string(state_->produced) + " of " + std::to_string(state_->outBytes) + " bytes");
}

void CompressedStream::Reader::TooLong() {
  // A changed byte can make the decoder run on past the image; whether the
  // stream is longer than the header says or damaged, its own end and
  // checksum tell.  Decoded that far only within a bound (a stream of zeros
  // expands 1032 times).
  State& s = *state_;
  constexpr std::uint64_t kMaxExtraBytes = std::uint64_t{64} << 20;
  unsigned char scratch[1 << 14];
  for (std::uint64_t extra = 0; extra < kMaxExtraBytes;) {
    Refill();
    const bool inputDone = s.z.avail_in == 0 && s.inLeft == 0;
    s.z.next_out = scratch;
    s.z.avail_out = sizeof scratch;
    const int status = inflate(&s.z, Z_NO_FLUSH);
    if (status == Z_NEED_DICT || status == Z_DATA_ERROR || status == Z_MEM_ERROR || status == Z_STREAM_ERROR)
      throw Error(s.name + ": corrupt compressed data" +
                  (s.z.msg ? std::string(" (") + s.z.msg + ")" : std::string()));
    extra += sizeof scratch - s.z.avail_out;
    if (status == Z_STREAM_END || (status == Z_BUF_ERROR && inputDone)) break;
  }
  throw Error(s.name + ": the compressed data hold more than the " + std::to_string(s.outBytes) +
              " bytes the header describes");
}

void CompressedStream::Reader::Read(unsigned char* out, std::uint64_t n) {
  State& s = *state_;
  if (n > s.outBytes - s.produced) throw Error("internal: reading past the end of a compressed image");
  unsigned char scratch[1 << 14];
  while (n > 0) {
    if (s.ended) Truncated();
    Refill();
    const bool inputDone = s.z.avail_in == 0 && s.inLeft == 0;
    const uInt want = out ? Piece(n) : static_cast<uInt>(std::min<std::uint64_t>(n, sizeof scratch));
    s.z.next_out = out ? out : scratch;
    s.z.avail_out = want;
    const int status = inflate(&s.z, Z_NO_FLUSH);
    if (status == Z_NEED_DICT || status == Z_DATA_ERROR || status == Z_MEM_ERROR ||
        status == Z_STREAM_ERROR) {
      throw Error(s.name + ": corrupt compressed data" +
                  (s.z.msg ? std::string(" (") + s.z.msg + ")" : std::string()));
    }
    const uInt got = want - s.z.avail_out;
    if (status == Z_BUF_ERROR && inputDone && got == 0) Truncated();
    if (status == Z_STREAM_END) s.ended = true;
    s.produced += got;
    n -= got;
    if (out) out += got;
  }
}

void CompressedStream::Reader::Finish() {
  State& s = *state_;
  if (s.produced != s.outBytes) Truncated();
  if (!s.ended) {
    // The stream must end without a further byte of data.
    unsigned char probe = 0;
    while (!s.ended) {
      Refill();
      const bool inputDone = s.z.avail_in == 0 && s.inLeft == 0;
      s.z.next_out = &probe;
      s.z.avail_out = 1;
      const int status = inflate(&s.z, Z_NO_FLUSH);
      if (status == Z_NEED_DICT || status == Z_DATA_ERROR || status == Z_MEM_ERROR ||
          status == Z_STREAM_ERROR)
        throw Error(s.name + ": corrupt compressed data" +
                    (s.z.msg ? std::string(" (") + s.z.msg + ")" : std::string()));
      if (s.z.avail_out == 0) TooLong();
      if (status == Z_STREAM_END)
        s.ended = true;
      else if (status == Z_BUF_ERROR && inputDone)
        Truncated();
    }
  }
  if (s.z.avail_in != 0 || s.inLeft != 0) throw Error(s.name + ": stray bytes after the compressed data");
}

void CompressedStream::Inflate(const unsigned char* data, std::size_t size, unsigned char* out,
                               std::size_t outBytes, const std::string& name) {
  Reader reader(data, size, outBytes, name);
  reader.Read(out, outBytes);
  reader.Finish();
}

std::vector<unsigned char> CompressedStream::Deflate(const unsigned char* data, std::size_t size) {
  Deflater deflater;
  z_stream& z = deflater.Stream();
  // Grown by doubling: projections and volumes compress to a fraction of their size.
  std::vector<unsigned char> out(std::max<std::size_t>(std::size_t{1} << 16, size / 4));
  std::uint64_t inLeft = size;
  std::size_t written = 0;
  z.next_in = const_cast<unsigned char*>(data);
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    if (z.avail_in == 0 && inLeft > 0) {
      z.avail_in = Piece(inLeft);
      inLeft -= z.avail_in;
    }
    if (written == out.size()) out.resize(out.size() * 2);
    z.next_out = out.data() + written;
    z.avail_out = Piece(out.size() - written);
    const uInt before = z.avail_out;
    status = deflate(&z, inLeft == 0 && z.avail_in == 0 ? Z_FINISH : Z_NO_FLUSH);
    if (status == Z_STREAM_ERROR) throw Error("zlib: compressing failed");
    written += before - z.avail_out;
  }
  out.resize(written);
  return out;
}

}  // namespace tomorecon
