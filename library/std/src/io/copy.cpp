#include <cstdint>
#include <cstring>

#include <kelp/fs/file.hpp>
#include <kelp/io/borrowed_buf.hpp>
#include <kelp/io/copy.hpp>
#include <kelp/io/pipe.hpp>
#include <kelp/sys/fd/unix/file_desc.hpp>
#include <kelp/sys/io/kernel_copy.hpp>

namespace kelp::io {

namespace {

// The descriptor behind a reader or writer of the library's own descriptor
// streams; -1 for anything else.
int reader_fd(Read& r) {
  if (auto* f = dynamic_cast<fs::File*>(&r)) return f->as_raw_fd();
  if (auto* f = dynamic_cast<fs::FileRef*>(&r)) return f->get_ref().as_raw_fd();
  if (auto* p = dynamic_cast<PipeReader*>(&r)) return p->as_raw_fd();
  if (auto* d = dynamic_cast<sys::fd::unix::FileDesc*>(&r)) return d->as_raw_fd();
  return -1;
}

int writer_fd(Write& w) {
  if (auto* f = dynamic_cast<fs::File*>(&w)) return f->as_raw_fd();
  if (auto* f = dynamic_cast<fs::FileRef*>(&w)) return f->get_ref().as_raw_fd();
  if (auto* p = dynamic_cast<PipeWriter*>(&w)) return p->as_raw_fd();
  if (auto* d = dynamic_cast<sys::fd::unix::FileDesc*>(&w)) return d->as_raw_fd();
  return -1;
}

bool interrupted(const Error& e) noexcept { return e.kind() == ErrorKind::Interrupted; }

// Reads straight into the vector's spare room, at least 8192 bytes of it,
// through read_buf (the room is not initialised).
Result<std::uint64_t> copy_into_vec(Read& reader, Vec<std::uint8_t>& v) {
  std::uint64_t total = 0;
  for (;;) {
    if (v.capacity() - v.len() < STREAM_BUFFER_SIZE) v.reserve(STREAM_BUFFER_SIZE);
    const std::size_t len = v.len();
    BorrowedBuf buf = BorrowedBuf::from_uninit(v.data() + len, v.capacity() - len);
    BorrowedCursor cursor = buf.unfilled();
    Result<void> r = reader.read_buf(cursor);
    if (r.is_err()) {
      if (interrupted(r.error())) continue;
      return Err(std::move(r).error());
    }
    const std::size_t got = buf.len();
    if (got == 0) return total;
    std::size_t old;
    raw_vec::RawVecInner raw = v.into_raw_parts_unchecked(old);
    v = Vec<std::uint8_t>::from_raw_parts_unchecked(raw, len + got);
    total += got;
  }
}

}  // namespace

Result<std::uint64_t> copy(Read& reader, Write& writer) {
  const int rfd = reader_fd(reader);
  const int wfd = rfd == -1 ? -1 : writer_fd(writer);
  if (rfd != -1 && wfd != -1) {
    namespace kc = sys::io::kernel_copy;
    return kc::copy_fds(kc::classify(rfd), kc::classify(wfd), kc::CopyPolicy{true});
  }
  if (auto* v = dynamic_cast<VecWriter*>(&writer)) return copy_into_vec(reader, v->get_mut());

  std::uint8_t buf[STREAM_BUFFER_SIZE];
  std::uint64_t total = 0;
  for (;;) {
    Result<std::size_t> n = reader.read(std::span<std::uint8_t>(buf, sizeof buf));
    if (n.is_err()) {
      if (interrupted(n.error())) continue;
      return Err(std::move(n).error());
    }
    const std::size_t got = n.value_unchecked();
    if (got == 0) return total;
    KELP_TRY_VOID(writer.write_all(std::span<const std::uint8_t>(buf, got)));
    total += got;
  }
}

}  // namespace kelp::io
