#include <cstdint>
#include <cstring>

#include <kelp/fs/file.hpp>
#include <kelp/io/borrowed_buf.hpp>
#include <kelp/io/buffered.hpp>
#include <kelp/io/copy.hpp>
#include <kelp/io/pipe.hpp>
#include <kelp/io/stdio.hpp>
#include <kelp/sys/fd/unix/file_desc.hpp>
#include <kelp/sys/io/kernel_copy.hpp>

namespace kelp::io {

namespace {

// The descriptor behind a reader or writer of the library's own descriptor
// streams; -1 for anything else.
int plain_reader_fd(Read& r) {
  if (auto* f = dynamic_cast<fs::File*>(&r)) return f->as_raw_fd();
  if (auto* f = dynamic_cast<fs::FileRef*>(&r)) return f->get_ref().as_raw_fd();
  if (auto* p = dynamic_cast<PipeReader*>(&r)) return p->as_raw_fd();
  if (auto* d = dynamic_cast<sys::fd::unix::FileDesc*>(&r)) return d->as_raw_fd();
  return -1;
}

int plain_writer_fd(Write& w) {
  if (auto* f = dynamic_cast<fs::File*>(&w)) return f->as_raw_fd();
  if (auto* f = dynamic_cast<fs::FileRef*>(&w)) return f->get_ref().as_raw_fd();
  if (auto* p = dynamic_cast<PipeWriter*>(&w)) return p->as_raw_fd();
  if (auto* d = dynamic_cast<sys::fd::unix::FileDesc*>(&w)) return d->as_raw_fd();
  return -1;
}

// The descriptor a writer ends in, also through a buffered writer or the
// standard output and error locks, whose pending bytes are flushed first so
// that the kernel's bytes come after them; -1 for anything else.
Result<int> writer_fd(Write& w) {
  if (int fd = plain_writer_fd(w); fd != -1) return fd;
  if (auto* b = dynamic_cast<detail::BufWriterBase*>(&w)) {
    KELP_TRY(int fd, writer_fd(b->inner_writer()));
    if (fd != -1) KELP_TRY_VOID(b->flush_buf());
    return fd;
  }
  if (auto* out = dynamic_cast<StdoutLock*>(&w)) {
    KELP_TRY_VOID(out->flush());
    return 1;
  }
  if (dynamic_cast<StderrLock*>(&w)) return 2;
  return -1;
}

// Writes what a buffered reader holds to `writer` and drops it from the
// reader; the count.
Result<std::uint64_t> drain(BufRead& r, std::span<const std::uint8_t> pending, Write& writer) {
  if (pending.empty()) return std::uint64_t{0};
  const std::size_t n = pending.size();
  KELP_TRY_VOID(writer.write_all(pending));
  r.consume(n);
  return std::uint64_t{n};
}

// The descriptor a reader ends in, also through a buffered reader or the
// standard input lock, whose buffered bytes are written to `writer` first
// (added to `drained`) so that the kernel continues where they end; -1 for
// anything else, with nothing drained.
Result<int> reader_fd(Read& r, Write& writer, std::uint64_t& drained) {
  if (int fd = plain_reader_fd(r); fd != -1) return fd;
  if (auto* b = dynamic_cast<detail::BufReaderBase*>(&r)) {
    KELP_TRY(int fd, reader_fd(b->inner_reader(), writer, drained));
    if (fd == -1) return -1;
    KELP_TRY(std::uint64_t n, drain(*b, b->buffer(), writer));
    drained += n;
    return fd;
  }
  if (auto* in = dynamic_cast<StdinLock*>(&r)) {
    KELP_TRY(std::span<const std::uint8_t> pending, in->fill_buf());
    KELP_TRY(std::uint64_t n, drain(*in, pending, writer));
    drained += n;
    return 0;
  }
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

// Reads straight into a buffered writer's spare capacity while it has at
// least 8192 bytes of it, flushing when it has less.
Result<std::uint64_t> copy_into_buf_writer(Read& reader, detail::BufWriterBase& w) {
  std::uint64_t total = 0;
  for (;;) {
    if (w.spare_capacity() < STREAM_BUFFER_SIZE) {
      KELP_TRY_VOID(w.flush_buf());
      continue;
    }
    KELP_TRY(std::size_t got, w.read_into_spare(reader));
    if (got == 0) return total;
    total += got;
  }
}

}  // namespace

Result<std::uint64_t> copy(Read& reader, Write& writer) {
  KELP_TRY(const int wfd, writer_fd(writer));
  if (wfd != -1) {
    std::uint64_t drained = 0;
    KELP_TRY(const int rfd, reader_fd(reader, writer, drained));
    if (rfd != -1) {
      namespace kc = sys::io::kernel_copy;
      KELP_TRY(std::uint64_t n, kc::copy_fds(kc::classify(rfd), kc::classify(wfd), kc::CopyPolicy{true}));
      return drained + n;
    }
  }
  if (auto* v = dynamic_cast<VecWriter*>(&writer)) return copy_into_vec(reader, v->get_mut());
  if (auto* b = dynamic_cast<detail::BufWriterBase*>(&writer); b != nullptr && b->capacity() >= STREAM_BUFFER_SIZE)
    return copy_into_buf_writer(reader, *b);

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
