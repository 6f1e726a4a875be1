/*
 * Implements the process-wide standard input, output and error streams, the print functions,
 * per-thread output capture and the taking over of descriptors 0 to 2. A print first tries the
 * thread's capture buffer; otherwise standard output goes from a stack stage through a shared line
 * writer into the C library's stream, while standard error goes straight to its descriptor.
 * Handles and locks point at shared instances that outlive them. Output locks are reentrant, and a
 * separate borrow flag catches re-entry in the middle of a write. At exit, cleanup flushes the
 * line writer and replaces it with an unbuffered one.
 */
#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <kelp/detail/atomic.hpp>
#include <kelp/fmt/builders.hpp>
#include <kelp/fmt/format_args.hpp>
#include <kelp/io/stdio.hpp>
#include <kelp/io/stdio_cleanup.hpp>
#include <kelp/panicking.hpp>
#include <kelp/sync/once.hpp>
#include <kelp/sync/reentrant_lock.hpp>
#include <kelp/sys/check_ret.hpp>
#include <kelp/sys/sync/mutex/futex.hpp>
#include <kelp/sys/syscall_table.hpp>
#include <kelp/sys/thread_local_/destructors.hpp>

namespace kelp::io {

using namespace kelp::literals;

namespace {

constexpr int EBADF_CODE = EBADF;

// An error that carries no OS code is not a closed descriptor, so it passes through the callers
// unchanged.
bool is_ebadf(const Error& e) noexcept {
  Option<std::int32_t> code = e.os_code();
  return code.is_some() && *code == EBADF_CODE;
}

// The closed-descriptor rule: EBADF from the descriptor layer is success
// with `value`.
template <class T>
Result<T> handle_ebadf(Result<T> r, T value) {
  // The caller picks `value` to look like an ordinary outcome: reads pass 0, which means end of
  // file, and writes pass the full length, so that a write loop finishes instead of retrying.
  if (r.is_err() && is_ebadf(r.error())) return value;
  return r;
}
Result<void> handle_ebadf(Result<void> r) {
  if (r.is_err() && is_ebadf(r.error())) return {};
  return r;
}

// Gives vectored writes the count to claim when the descriptor is closed: pieces of 5, 0 and 8
// bytes are reported as 13 written.
std::size_t total_len(std::span<const IoSlice> bufs) noexcept {
  std::size_t t = 0;
  for (const IoSlice& b : bufs) t += b.len();
  return t;
}

// ---- the descriptor layers with the closed-descriptor rule ----------------

// Descriptor 0: one read(2) / readv(2) per call.
class StdinRaw final : public Read {
 public:
  Result<std::size_t> read(std::span<std::uint8_t> buf) override {
    return handle_ebadf(raw_read(buf), std::size_t{0});
  }
  Result<std::size_t> read_vectored(std::span<IoSliceMut> bufs) override {
    Result<std::size_t> r = [&]() -> Result<std::size_t> {
      // The cast relies on IoSliceMut having the layout of iovec. At most 1024 buffers go into one
      // call, because readv refuses a count above the system's limit; with 1500 buffers the last
      // 476 are left for a later read.
      KELP_TRY(ssize_t n, sys::check_ret(sys::syscalls().readv(0, reinterpret_cast<const struct iovec*>(bufs.data()),
                                                               static_cast<int>(std::min<std::size_t>(bufs.size(), 1024)))));
      return static_cast<std::size_t>(n);
    }();
    return handle_ebadf(std::move(r), std::size_t{0});
  }
  bool is_read_vectored() const override { return true; }
  Result<void> read_buf(BorrowedCursor& cursor) override {
    Result<void> r = [&]() -> Result<void> {
      KELP_TRY(ssize_t n, sys::check_ret(sys::syscalls().read(0, cursor.as_mut_ptr(), cursor.capacity())));
      // The cursor moves only after a successful read. On a closed descriptor it stays where it
      // was although the result is success, and the caller sees that as end of file.
      cursor.advance(static_cast<std::size_t>(n));
      return {};
    }();
    return handle_ebadf(std::move(r));
  }
  Result<std::size_t> read_to_end(Vec<std::uint8_t>& buf) override {
    return handle_ebadf(default_read_to_end(*this, buf, None), std::size_t{0});
  }
  Result<std::size_t> read_to_string(String& buf) override {
    return handle_ebadf(default_read_to_string(*this, buf, None), std::size_t{0});
  }
  Result<void> read_exact(std::span<std::uint8_t> buf) override {
    Result<void> r = default_read_exact(*this, buf);
    // Success would promise a completely filled buffer, so here a closed descriptor becomes the
    // end-of-file error instead of being hidden.
    if (r.is_err() && is_ebadf(r.error())) return Err(read_exact_eof());
    return r;
  }

 private:
  static Result<std::size_t> raw_read(std::span<std::uint8_t> buf) {
    KELP_TRY(ssize_t n, sys::check_ret(sys::syscalls().read(0, buf.data(), buf.size())));
    return static_cast<std::size_t>(n);
  }
};

// Descriptor 1, through the C library's `stdout` stream, so that text
// printed here and with printf keeps its order: the stream buffers a line at
// a time on a terminal and in blocks otherwise, and it is flushed by the C
// library's exit.
class StdoutRaw final : public Write {
 public:
  Result<std::size_t> write(std::span<const std::uint8_t> buf) override {
    return handle_ebadf(put(buf), buf.size());
  }
  Result<std::size_t> write_vectored(std::span<const IoSlice> bufs) override {
    // Hands the pieces to the C stream one by one and reports how far it got. With pieces of 5 and
    // 8 bytes, if the second takes only 3, the loop stops and returns 8; going on would leave a
    // gap in the output.
    std::size_t done = 0;
    for (const IoSlice& b : bufs) {
      if (b.is_empty()) continue;
      Result<std::size_t> r = put(b.as_span());
      if (r.is_err()) {
        // A closed descriptor counts as having taken every piece, including those not yet tried.
        if (is_ebadf(r.error())) return total_len(bufs);
        // Bytes already accepted must be reported, or the caller would send them again. The error
        // is dropped in favour of the partial count.
        if (done != 0) return done;
        return r;
      }
      done += r.value_unchecked();
      if (r.value_unchecked() < b.len()) break;
    }
    return done;
  }
  bool is_write_vectored() const override { return true; }
  Result<void> flush() override {
    if (std::fflush(::stdout) != 0) {
      // errno is copied at once because later library calls may overwrite it. The stream's error
      // indicator is sticky, so it is cleared to keep this failure from marking later operations.
      const int e = errno;
      std::clearerr(::stdout);
      return handle_ebadf(Result<void>(Err(Error::from_errno(e))));
    }
    return {};
  }
  Result<void> write_all(std::span<const std::uint8_t> buf) override {
    // The write-all loop over fwrite, without a call through the interface
    // per piece.
    while (!buf.empty()) {
      Result<std::size_t> r = put(buf);
      if (r.is_err()) {
        // An interrupted call took nothing, so the same remaining bytes are tried again.
        if (r.error().is_interrupted()) continue;
        return handle_ebadf(Result<void>(Err(std::move(r).error())));
      }
      // Without this check a stream that accepts nothing and reports no error would keep the loop
      // running forever.
      if (r.value_unchecked() == 0) return Err(write_zero_error());
      buf = buf.subspan(r.value_unchecked());
    }
    return {};
  }
  Result<void> write_all_vectored(std::span<IoSlice> bufs) override {
    return handle_ebadf(default_write_all_vectored(*this, bufs));
  }

 private:
  // The single place where bytes enter the C stream. It applies no closed-descriptor rule itself;
  // the callers do, since each of them claims a different count. A short fwrite that took some
  // bytes counts as progress, and one that took none yields the errno error, or 0 when errno is 0.
  static Result<std::size_t> put(std::span<const std::uint8_t> buf) {
    if (buf.empty()) return std::size_t{0};
    const std::size_t n = std::fwrite(buf.data(), 1, buf.size(), ::stdout);
    if (n == buf.size()) return n;
    const int e = errno;
    std::clearerr(::stdout);
    if (n != 0) return n;
    if (e == 0) return std::size_t{0};
    return Err(Error::from_errno(e));
  }
};

// Descriptor 2: one write(2) / writev(2) per call, unbuffered.
class StderrRaw final : public Write {
 public:
  Result<std::size_t> write(std::span<const std::uint8_t> buf) override {
    Result<std::size_t> r = [&]() -> Result<std::size_t> {
      KELP_TRY(ssize_t n, sys::check_ret(sys::syscalls().write(2, buf.data(), buf.size())));
      return static_cast<std::size_t>(n);
    }();
    return handle_ebadf(std::move(r), buf.size());
  }
  Result<std::size_t> write_vectored(std::span<const IoSlice> bufs) override {
    Result<std::size_t> r = [&]() -> Result<std::size_t> {
      // As for reading, at most 1024 pieces go into one writev, and the short count tells the
      // caller where to resume. On a closed descriptor the claimed total covers all pieces, also
      // those beyond the cap.
      KELP_TRY(ssize_t n, sys::check_ret(sys::syscalls().writev(2, reinterpret_cast<const struct iovec*>(bufs.data()),
                                                                static_cast<int>(std::min<std::size_t>(bufs.size(), 1024)))));
      return static_cast<std::size_t>(n);
    }();
    return handle_ebadf(std::move(r), total_len(bufs));
  }
  bool is_write_vectored() const override { return true; }
  Result<void> flush() override { return {}; }
  Result<void> write_all(std::span<const std::uint8_t> buf) override {
    return handle_ebadf(default_write_all(*this, buf));
  }
  Result<void> write_all_vectored(std::span<IoSlice> bufs) override {
    return handle_ebadf(default_write_all_vectored(*this, bufs));
  }
};

// ---- locks and the single-borrow cell ---------------------------------------

// The reentrant lock of standard output and standard error (the algorithm
// of sync::ReentrantLock, whose guard the public lock types cannot hold).
struct RLock {
  // Id of the thread holding the mutex, or 0 when nobody does. Another thread may read it at any
  // time, hence the atomic.
  kelp::detail::Atomic<std::uint64_t> owner{0};
  sys::sync::mutex::futex::Mutex mutex;
  // Nesting depth of the owner. It is a plain integer because only the thread holding the mutex
  // touches it.
  std::uint32_t count = 0;

  void lock() {
    const std::uint64_t me = thread::current_::id::get_or_init().as_u64();
    // Relaxed order is enough: a thread's own id is stored and cleared only by that thread, so a
    // match proves that it already holds the mutex, and a stale value of another thread can't
    // match.
    if (owner.load(kelp::detail::MemoryOrder::Relaxed) == me) {
      // Wrapping to 0 would let an inner unlock release the mutex while outer guards still rely on
      // it.
      if (count == UINT32_MAX) [[unlikely]]
        sync::reentrant_lock::panic_count_overflow();
      ++count;
      return;
    }
    mutex.lock();
    owner.store(me, kelp::detail::MemoryOrder::Relaxed);
    count = 1;
  }
  // Same as lock, but it gives up instead of waiting when another thread is the owner. A true
  // result needs a matching unlock, also when the owner merely went one level deeper.
  bool try_lock() {
    const std::uint64_t me = thread::current_::id::get_or_init().as_u64();
    if (owner.load(kelp::detail::MemoryOrder::Relaxed) == me) {
      if (count == UINT32_MAX) [[unlikely]]
        sync::reentrant_lock::panic_count_overflow();
      ++count;
      return true;
    }
    if (!mutex.try_lock()) return false;
    owner.store(me, kelp::detail::MemoryOrder::Relaxed);
    count = 1;
    return true;
  }
  void unlock() noexcept {
    // Two locks bring the count to 2; the first unlock makes it 1 and keeps the mutex, the second
    // makes it 0 and releases it. The owner must be cleared before the mutex is released, or this
    // store could erase the id of the next owner.
    if (--count == 0) {
      owner.store(0, kelp::detail::MemoryOrder::Relaxed);
      mutex.unlock();
    }
  }
};

// Holds one level of the lock for a scope. It can't be copied, since a copy would unlock a second
// time.
struct RLockGuard {
  RLock* l;
  explicit RLockGuard(RLock& lock) : l(&lock) { l->lock(); }
  RLockGuard(const RLockGuard&) = delete;
  RLockGuard& operator=(const RLockGuard&) = delete;
  ~RLockGuard() { l->unlock(); }
};

[[noreturn]] void already_borrowed() { panicking::panic("RefCell already borrowed"); }

// One borrow of a single-borrow cell, released on every exit.
struct Borrow {
  // Points at the plain bool beside the lock, which must be held while a borrow exists. The lock
  // alone can't stop the same thread from entering the writer twice, because it is reentrant.
  bool* flag;
  explicit Borrow(bool& f) : flag(&f) {
    // When this panics the constructor has not completed, so the destructor does not run and the
    // flag stays set for the outer borrow that owns it.
    if (f) already_borrowed();
    f = true;
  }
  Borrow(const Borrow&) = delete;
  Borrow& operator=(const Borrow&) = delete;
  ~Borrow() { *flag = false; }
};

}  // namespace

namespace stdio {

// The reader's buffer is shared by every Stdin handle, so bytes read ahead through one handle are
// still there for the next. The mutex guards it.
struct StdinInner {
  sys::sync::mutex::futex::Mutex mutex;
  BufReader<StdinRaw> reader{STREAM_BUFFER_SIZE, StdinRaw()};
};

struct StageSink;

struct StdoutInner {
  RLock lock;
  bool borrowed = false;
  // The formatted print in progress on the thread holding the lock, whose
  // text is still staged on its stack.
  StageSink* active = nullptr;
  // Replaced by a zero-capacity writer at exit.
  LineWriter<StdoutRaw>* writer;
};

struct StderrInner {
  RLock lock;
  bool borrowed = false;
  StderrRaw raw;
};

}  // namespace stdio

namespace {

using stdio::StderrInner;
using stdio::StdinInner;
using stdio::StdoutInner;

// The shared instances live for the whole process and are never destroyed
// (a static destructor may still print).
alignas(StdinInner) unsigned char stdin_storage[sizeof(StdinInner)];
// The storage is raw bytes, so no constructor runs at program start; the Once builds the object on
// first use, also when several threads arrive together.
constinit sync::Once stdin_once;
alignas(StdoutInner) unsigned char stdout_storage[sizeof(StdoutInner)];
constinit sync::Once stdout_once;
alignas(LineWriter<StdoutRaw>) unsigned char stdout_writer_storage[sizeof(LineWriter<StdoutRaw>)];
// Standard error has no buffer to allocate, so it is constant-initialized and usable at any time
// without a Once.
constinit StderrInner stderr_instance;

// Makes the exit work run once even if cleanup is called both directly and through atexit.
constinit kelp::detail::Atomic<bool> cleaned_up{false};

StdinInner* stdin_inner() {
  stdin_once.call_once([] { new (stdin_storage) StdinInner(); });
  return std::launder(reinterpret_cast<StdinInner*>(stdin_storage));
}

// The capacity counts only for the call that creates the instance; later calls get the existing
// writer whatever they pass. If cleanup comes first, with 0, a later print finds a writer without
// a buffer, so no text is left behind in it.
StdoutInner* stdout_inner_with(std::size_t capacity) {
  stdout_once.call_once([capacity] {
    auto* inner = new (stdout_storage) StdoutInner();
    inner->writer = new (stdout_writer_storage) LineWriter<StdoutRaw>(capacity, StdoutRaw());
    // A program whose main does not go through the runtime's start still
    // has its output flushed at exit. At exit itself (capacity 0) there is
    // nothing to register.
    if (capacity != 0) std::atexit(&stdio::cleanup);
  });
  return std::launder(reinterpret_cast<StdoutInner*>(stdout_storage));
}

StdoutInner* stdout_inner() { return stdout_inner_with(DEFAULT_LINE_BUF_SIZE); }

// The writer of the locked standard output: each call borrows the cell.
class StdoutCellWriter final : public Write {
 public:
  explicit StdoutCellWriter(StdoutInner* in) noexcept : in_(in) {}
  Result<std::size_t> write(std::span<const std::uint8_t> buf) override {
    Borrow b(in_->borrowed);
    return in_->writer->write(buf);
  }
  Result<std::size_t> write_vectored(std::span<const IoSlice> bufs) override {
    Borrow b(in_->borrowed);
    return in_->writer->write_vectored(bufs);
  }
  bool is_write_vectored() const override { return true; }
  Result<void> flush() override {
    Borrow b(in_->borrowed);
    return in_->writer->flush();
  }
  Result<void> write_all(std::span<const std::uint8_t> buf) override {
    Borrow b(in_->borrowed);
    return in_->writer->write_all(buf);
  }
  Result<void> write_all_vectored(std::span<IoSlice> bufs) override {
    Borrow b(in_->borrowed);
    return in_->writer->write_all_vectored(bufs);
  }

 private:
  StdoutInner* in_;
};

// Like the standard output version, it borrows per call and not for the whole print, so an
// argument that itself prints to standard error while being formatted does not hit the borrow
// check.
class StderrCellWriter final : public Write {
 public:
  explicit StderrCellWriter(StderrInner* in) noexcept : in_(in) {}
  Result<std::size_t> write(std::span<const std::uint8_t> buf) override {
    Borrow b(in_->borrowed);
    return in_->raw.write(buf);
  }
  Result<std::size_t> write_vectored(std::span<const IoSlice> bufs) override {
    Borrow b(in_->borrowed);
    return in_->raw.write_vectored(bufs);
  }
  bool is_write_vectored() const override { return true; }
  Result<void> flush() override {
    Borrow b(in_->borrowed);
    return in_->raw.flush();
  }
  Result<void> write_all(std::span<const std::uint8_t> buf) override {
    Borrow b(in_->borrowed);
    return in_->raw.write_all(buf);
  }
  Result<void> write_all_vectored(std::span<IoSlice> bufs) override {
    Borrow b(in_->borrowed);
    return in_->raw.write_all_vectored(bufs);
  }

 private:
  StderrInner* in_;
};

// A formatted text, then a newline when asked, into `w` under one lock.
Result<void> write_text(Write& w, fmt::Arguments args, bool newline) {
  // The adapter passes each formatted piece to `w` and keeps the I/O error, since a formatting
  // error carries no details. finish combines the two into the final result.
  default_write_fmt::Adapter adapter(w);
  fmt::Result formatted = fmt::write(adapter, args);
  // The newline is left out after a failed format.
  if (newline && formatted.is_ok()) formatted = adapter.write_str("\n");
  return std::move(adapter).finish(formatted);
}

}  // namespace

// A formatted print to standard output renders into a stack buffer (the
// formatter copies straight into it) and hands the text to the line writer
// in one call when it ends, or earlier when the buffer fills or a print
// nested in one of its arguments starts (so the nested text lands after
// the pieces before it, as if each piece had been written at once).
struct stdio::StageSink final : fmt::Write {
  // room_ points at this object's own data_, cap_ and len_, which lets the formatter add to the
  // stage without calling write_str. Those inner pointers are why the type can't be copied.
  explicit StageSink(StdoutInner* in) noexcept : in_(in) { expose_room(&room_); }
  StageSink(const StageSink&) = delete;
  StageSink& operator=(const StageSink&) = delete;

  fmt::Result write_str(Str text) override {
    // Earlier bytes have to leave before `text` is placed, so the order is kept and the stage is
    // empty for the copy below. With 500 bytes staged and 20 coming, the 500 go out and the 20 are
    // staged.
    if (!push().is_ok()) return fmt::Error{};
    if (text.len() < sizeof buf_) {
      std::memcpy(buf_, text.data(), text.len());
      len_ = text.len();
      return {};
    }
    // A text of 512 bytes or more skips the stage and goes to the line writer directly, after the
    // bytes pushed above.
    return keep(StdoutCellWriter(in_).write_all(text.as_bytes()));
  }
  // Appends `text` to the stage, or hands it on as write_str does.
  fmt::Result put(Str text) {
    if (text.len() <= sizeof buf_ - len_) {
      std::memcpy(buf_ + len_, text.data(), text.len());
      len_ += text.len();
      return {};
    }
    return write_str(text);
  }
  // Hands the staged bytes on.
  fmt::Result push() {
    if (len_ == 0) return {};
    const std::size_t n = len_;
    // The length is reset before the write, so bytes whose write fails are not sent again by a
    // later push.
    len_ = 0;
    return keep(StdoutCellWriter(in_).write_all(std::span<const std::uint8_t>(buf_, n)));
  }
  Result<void> finish(fmt::Result formatted) {
    // Text still staged goes out here, so the sink has to be finished for a short print to appear
    // at all. If formatting failed, the stage is not pushed.
    if (formatted.is_ok()) formatted = push();
    if (formatted.is_ok()) return {};
    // A stored I/O error explains the failure. With none stored, a formatting implementation
    // failed by itself, which is treated as a programming error and panics.
    if (error_.is_some()) return Err(std::move(*error_));
    panicking::panic("a formatting trait implementation returned an error when the underlying stream did not");
  }

 private:
  fmt::Result keep(Result<void> r) {
    if (r.is_ok()) return {};
    // The real I/O error is parked here because the formatter can only carry a bare fmt::Error
    // back up to finish.
    error_ = Option<Error>(std::move(r).error());
    return fmt::Error{};
  }
  StdoutInner* in_;
  std::uint8_t buf_[512];
  std::size_t len_ = 0;
  std::uint8_t* data_ = buf_;
  std::size_t cap_ = sizeof buf_;
  fmt::SpareRoom room_{&data_, &cap_, &len_};
  Option<Error> error_;
};

namespace {

// Writes through a handle or a lock during a print that is staged: the
// staged text goes first.
void push_stage(StdoutInner* in) {
  // The caller must hold the output lock. A print keeps that lock while it formats, so an active
  // sink found here belongs to the calling thread.
  if (in->active != nullptr) (void)in->active->push();
}

Result<void> stdout_text(fmt::Arguments args, bool newline) {
  StdoutInner* in = stdout_inner();
  // Held from before formatting until finish has pushed the last bytes, so other threads' prints
  // can't land in the middle of this one.
  RLockGuard g(in->lock);
  // A print inside an argument of a print: the outer text so far goes first.
  stdio::StageSink* outer = in->active;
  // Example: a print of "a", an argument and "b", where formatting the argument prints "n". The
  // "a" is staged, the inner print pushes it and then writes "n", and "b" follows at the end,
  // giving "anb".
  if (outer != nullptr) (void)outer->push();
  stdio::StageSink sink(in);
  in->active = &sink;
  fmt::Result formatted = fmt::write(sink, args);
  if (newline && formatted.is_ok()) formatted = sink.put("\n");
  // The sink lives on this stack frame, so `active` must go back to the outer print, or to null,
  // before the function returns.
  in->active = outer;
  return sink.finish(formatted);
}

Result<void> stderr_text(fmt::Arguments args, bool newline) {
  RLockGuard g(stderr_instance.lock);
  // There is no stage here: every formatted piece goes to the descriptor as it comes, and the lock
  // keeps the pieces of one print together.
  StderrCellWriter w(&stderr_instance);
  return write_text(w, args, newline);
}

}  // namespace

// ---- output capture -------------------------------------------------------

struct OutputCapture::Block {
  // Counts the OutputCapture handles and thread slots that refer to the block; the one who brings
  // it to 0 deletes it. It starts at 1 for the handle that creates the block.
  kelp::detail::Atomic<std::size_t> refs{1};
  sys::sync::mutex::futex::Mutex mutex;
  Vec<std::uint8_t> bytes;
};

OutputCapture::OutputCapture() : block_(new Block()) {}
OutputCapture::OutputCapture(const OutputCapture& o) noexcept : block_(o.block_) {
  // Relaxed is enough for adding a reference, because the handle being copied already keeps the
  // block alive.
  if (block_ != nullptr) block_->refs.fetch_add(1, kelp::detail::MemoryOrder::Relaxed);
}
OutputCapture& OutputCapture::operator=(const OutputCapture& o) noexcept {
  // Copying first and swapping after makes self-assignment harmless; the old block's reference is
  // released when `copy` goes out of scope.
  OutputCapture copy(o);
  std::swap(block_, copy.block_);
  return *this;
}
OutputCapture& OutputCapture::operator=(OutputCapture&& o) noexcept {
  // The old block moves into `o` and is released when `o` is destroyed or reassigned, not here.
  std::swap(block_, o.block_);
  return *this;
}
OutputCapture::~OutputCapture() {
  // The acquire-release order makes what other threads did through their references visible before
  // the last one deletes the block.
  if (block_ != nullptr && block_->refs.fetch_sub(1, kelp::detail::MemoryOrder::AcqRel) == 1) delete block_;
}
// Returns a copy and leaves the captured bytes in place, whereas take empties the buffer. Both
// need a handle that holds a block, as block_ is used without a null check.
Vec<std::uint8_t> OutputCapture::contents() const {
  block_->mutex.lock();
  Vec<std::uint8_t> copy = block_->bytes;
  block_->mutex.unlock();
  return copy;
}
Vec<std::uint8_t> OutputCapture::take() {
  block_->mutex.lock();
  Vec<std::uint8_t> out = std::move(block_->bytes);
  // Puts a fresh empty vector in place, so the capture can go on collecting after its bytes were
  // taken.
  block_->bytes = Vec<std::uint8_t>();
  block_->mutex.unlock();
  return out;
}

namespace {

// Set by the first installed capture and not reset, it spares programs without captures the
// thread-local lookup on each print. Relaxed order suffices because the slot is per thread, and a
// thread sees its own earlier store.
constinit kelp::detail::Atomic<bool> OUTPUT_CAPTURE_USED{false};

struct CaptureSlot {
  // The slot owns one reference to this block; null means that this thread's prints go to the real
  // stream.
  OutputCapture::Block* block;
  sys::thread_local_::LocalState state;
};
constinit thread_local CaptureSlot capture_slot{nullptr, sys::thread_local_::LocalState::Unused};

void drop_block(OutputCapture::Block* b) {
  if (b != nullptr && b->refs.fetch_sub(1, kelp::detail::MemoryOrder::AcqRel) == 1) delete b;
}

void destroy_capture_slot(void* p) {
  auto* slot = static_cast<CaptureSlot*>(p);
  OutputCapture::Block* b = slot->block;
  // The slot is emptied and marked destroyed before the reference is dropped, so a print that
  // comes later during thread exit finds no block and falls through to the stream.
  slot->block = nullptr;
  slot->state = sys::thread_local_::LocalState::Destroyed;
  drop_block(b);
}

// The slot, registered for destruction on first use; nullptr once destroyed.
CaptureSlot* live_slot() {
  CaptureSlot* slot = &capture_slot;
  if (slot->state == sys::thread_local_::LocalState::Alive) return slot;
  if (slot->state == sys::thread_local_::LocalState::Destroyed) return nullptr;
  sys::thread_local_::destructors::linux_like::register_(slot, &destroy_capture_slot);
  // Marked alive only after registration, so that a slot holding a block has its cleanup arranged
  // at thread exit.
  slot->state = sys::thread_local_::LocalState::Alive;
  return slot;
}

// Returns true when the text went to this thread's capture buffer, and false when nothing was
// written and the caller must use the stream. A formatting failure still gives true, since the
// result of the write is ignored.
bool capture_text(fmt::Arguments args, bool newline) {
  if (!OUTPUT_CAPTURE_USED.load(kelp::detail::MemoryOrder::Relaxed)) [[likely]]
    return false;
  CaptureSlot* slot = &capture_slot;
  if (slot->state != sys::thread_local_::LocalState::Alive || slot->block == nullptr) return false;
  OutputCapture::Block* b = slot->block;
  slot->block = nullptr;  // empty while printing: a nested print goes to the stream
  b->mutex.lock();
  {
    VecWriter w(b->bytes);
    (void)write_text(w, args, newline);
  }
  b->mutex.unlock();
  // Code run while formatting may have installed another capture in the emptied slot. The original
  // block is put back and the reference of the newer one is released, so it does not leak.
  OutputCapture::Block* meanwhile = slot->block;
  slot->block = b;
  drop_block(meanwhile);
  return true;
}

[[noreturn]] void print_failed(Str label, const Error& e) {
  panicking::panic_fmt(kelp::format_args("failed printing to {}: {}"_f, label, e));
}

}  // namespace

namespace stdio {

// Capture comes first, and the error print functions use the same slot, so captured text of both
// streams ends up in one buffer in print order. The stream lock is already released when a failure
// panics.
void _print(fmt::Arguments args) {
  if (capture_text(args, false)) return;
  Result<void> r = stdout_text(args, false);
  if (r.is_err()) print_failed("stdout", r.error());
}
void _print_line(fmt::Arguments args) {
  if (capture_text(args, true)) return;
  Result<void> r = stdout_text(args, true);
  if (r.is_err()) print_failed("stdout", r.error());
}
void _eprint(fmt::Arguments args) {
  if (capture_text(args, false)) return;
  Result<void> r = stderr_text(args, false);
  if (r.is_err()) print_failed("stderr", r.error());
}
void _eprint_line(fmt::Arguments args) {
  if (capture_text(args, true)) return;
  Result<void> r = stderr_text(args, true);
  if (r.is_err()) print_failed("stderr", r.error());
}
// Unlike _eprint, this ignores a failed write instead of panicking.
void attempt_print_to_stderr(fmt::Arguments args) {
  if (capture_text(args, false)) return;
  (void)stderr_text(args, false);
}

// On false the text has been written nowhere; there is no fallback to a stream.
bool print_to_buffer_if_capture_used(fmt::Arguments args) { return capture_text(args, false); }

namespace {
// Moves the handle's reference out of `sink`.
OutputCapture::Block* take_block(Option<OutputCapture>& sink) {
  if (sink.is_none()) return nullptr;
  // The slot takes over the reference that the handle owned. Nulling the handle makes its
  // destructor skip the decrement, so the count is unchanged by the transfer.
  OutputCapture::Block* b = sink->block();
  // Leave the handle empty without touching the count.
  static_assert(sizeof(OutputCapture) == sizeof(void*));
  *reinterpret_cast<OutputCapture::Block**>(&*sink) = nullptr;
  return b;
}
Option<OutputCapture> wrap_block(OutputCapture::Block* b) {
  if (b == nullptr) return None;
  OutputCapture c;  // a fresh block, replaced
  // The fresh block's only reference is dropped, which deletes it; the handle then takes over the
  // reference that `b` came with, again without changing its count.
  drop_block(c.block());
  *reinterpret_cast<OutputCapture::Block**>(&c) = b;
  return Option<OutputCapture>(std::move(c));
}
}  // namespace

kelp::Result<Option<OutputCapture>, thread::local::AccessError> try_set_output_capture(Option<OutputCapture> sink) {
  // Clearing a capture when none was ever installed has nothing to do, so neither the flag nor the
  // slot is touched.
  if (sink.is_none() && !OUTPUT_CAPTURE_USED.load(kelp::detail::MemoryOrder::Relaxed)) return Option<OutputCapture>();
  OUTPUT_CAPTURE_USED.store(true, kelp::detail::MemoryOrder::Relaxed);
  CaptureSlot* slot = live_slot();
  // The thread's slot is already destroyed. `sink` is still intact here, so its own destructor
  // releases the block.
  if (slot == nullptr) return Err(thread::local::AccessError{});
  OutputCapture::Block* old = slot->block;
  // The previous block's reference goes back to the caller as a handle, which lets a test or a
  // nested scope put the earlier capture back later.
  slot->block = take_block(sink);
  return wrap_block(old);
}

Option<OutputCapture> set_output_capture(Option<OutputCapture> sink) {
  auto r = try_set_output_capture(std::move(sink));
  if (r.is_err()) thread::local::panic_access_error();
  return std::move(r).value_unchecked();
}

// ---- exit ---------------------------------------------------------------

void cleanup() {
  if (cleaned_up.exchange(true, kelp::detail::MemoryOrder::AcqRel)) return;
  StdoutInner* in = stdout_inner_with(0);
  // Waiting here could hang the exit if another thread holds the lock for good, so the flush is
  // skipped instead.
  if (!in->lock.try_lock()) return;
  {
    Borrow b(in->borrowed);
    if (in->writer->capacity() != 0) {
      // Dropping the old writer flushes it unless it panicked.
      in->writer->~LineWriter<StdoutRaw>();
      // The new writer is built in the storage the old one just left. With no capacity, text
      // printed later during exit is not held back in a buffer that nobody would flush.
      in->writer = new (stdout_writer_storage) LineWriter<StdoutRaw>(0, StdoutRaw());
    }
  }
  in->lock.unlock();
}

}  // namespace stdio

// ---- the handles ------------------------------------------------------------

Stdin stdin() { return Stdin(stdin_inner()); }
Stdout stdout() { return Stdout(stdout_inner()); }
Stderr stderr() { return Stderr(&stderr_instance); }

namespace {
struct MutexGuard {
  sys::sync::mutex::futex::Mutex* m;
  explicit MutexGuard(sys::sync::mutex::futex::Mutex& mu) : m(&mu) { m->lock(); }
  MutexGuard(const MutexGuard&) = delete;
  MutexGuard& operator=(const MutexGuard&) = delete;
  ~MutexGuard() { m->unlock(); }
};
}  // namespace

// The guard lives until the returned result has been built, so each call is complete before
// another thread can use the shared reader. A read_line therefore gets its whole line without
// another handle taking part of it.
#define KELP_STDIN_LOCKED(call) \
  MutexGuard g(inner_->mutex);  \
  return inner_->reader.call

Result<std::size_t> Stdin::read(std::span<std::uint8_t> buf) { KELP_STDIN_LOCKED(read(buf)); }
Result<std::size_t> Stdin::read_vectored(std::span<IoSliceMut> bufs) { KELP_STDIN_LOCKED(read_vectored(bufs)); }
bool Stdin::is_read_vectored() const { return true; }
Result<std::size_t> Stdin::read_to_end(Vec<std::uint8_t>& buf) { KELP_STDIN_LOCKED(read_to_end(buf)); }
Result<std::size_t> Stdin::read_to_string(String& buf) { KELP_STDIN_LOCKED(read_to_string(buf)); }
Result<void> Stdin::read_exact(std::span<std::uint8_t> buf) { KELP_STDIN_LOCKED(read_exact(buf)); }
Result<void> Stdin::read_buf(BorrowedCursor& cursor) { KELP_STDIN_LOCKED(read_buf(cursor)); }
Result<std::size_t> Stdin::read_line(String& buf) { KELP_STDIN_LOCKED(read_line(buf)); }
#undef KELP_STDIN_LOCKED

StdinLock Stdin::lock() const {
  // This takes the bare mutex, without the owner check that the output locks have. A thread
  // holding a StdinLock must read through that lock and not through a Stdin handle, which would
  // wait for itself.
  inner_->mutex.lock();
  return StdinLock(inner_);
}
StdinLock::~StdinLock() {
  // A null inner_ marks a lock object that no longer holds the mutex, so there is nothing to
  // release.
  if (inner_ != nullptr) inner_->mutex.unlock();
}
Result<std::size_t> StdinLock::read(std::span<std::uint8_t> buf) { return inner_->reader.read(buf); }
Result<std::size_t> StdinLock::read_vectored(std::span<IoSliceMut> bufs) { return inner_->reader.read_vectored(bufs); }
bool StdinLock::is_read_vectored() const { return true; }
Result<std::size_t> StdinLock::read_to_end(Vec<std::uint8_t>& buf) { return inner_->reader.read_to_end(buf); }
Result<std::size_t> StdinLock::read_to_string(String& buf) { return inner_->reader.read_to_string(buf); }
Result<void> StdinLock::read_exact(std::span<std::uint8_t> buf) { return inner_->reader.read_exact(buf); }
Result<void> StdinLock::read_buf(BorrowedCursor& cursor) { return inner_->reader.read_buf(cursor); }
// Offered on the lock because the span points into the shared reader's buffer, which another
// thread could refill once the mutex is released.
Result<std::span<const std::uint8_t>> StdinLock::fill_buf() { return inner_->reader.fill_buf(); }
void StdinLock::consume(std::size_t n) { inner_->reader.consume(n); }

// Text staged by a print that is still running on this thread is pushed before the call, so the
// direct write lands after it. The push borrows the cell for itself and has to end before the call
// borrows it again.
#define KELP_STDOUT_LOCKED(call)  \
  RLockGuard g(inner_->lock);     \
  push_stage(inner_);             \
  StdoutCellWriter w(inner_);     \
  return w.call

Result<std::size_t> Stdout::write(std::span<const std::uint8_t> buf) { KELP_STDOUT_LOCKED(write(buf)); }
Result<std::size_t> Stdout::write_vectored(std::span<const IoSlice> bufs) { KELP_STDOUT_LOCKED(write_vectored(bufs)); }
bool Stdout::is_write_vectored() const { return true; }
Result<void> Stdout::flush() { KELP_STDOUT_LOCKED(flush()); }
Result<void> Stdout::write_all(std::span<const std::uint8_t> buf) { KELP_STDOUT_LOCKED(write_all(buf)); }
Result<void> Stdout::write_all_vectored(std::span<IoSlice> bufs) { KELP_STDOUT_LOCKED(write_all_vectored(bufs)); }
// Uses the staged path, which takes the lock itself. Like the other handle writes it does not look
// at the output capture; only the print functions do.
Result<void> Stdout::write_fmt(fmt::Arguments args) { return stdout_text(args, false); }
#undef KELP_STDOUT_LOCKED

StdoutLock Stdout::lock() const {
  // Adds one level to the reentrant lock, so the holder can still print or write through a Stdout
  // handle on the same thread.
  inner_->lock.lock();
  return StdoutLock(inner_);
}
StdoutLock::~StdoutLock() {
  if (inner_ != nullptr) inner_->lock.unlock();
}
Result<std::size_t> StdoutLock::write(std::span<const std::uint8_t> buf) {
  // No lock is taken in these methods, since the object itself stands for one held level; the
  // staged text still has to go first.
  push_stage(inner_);
  return StdoutCellWriter(inner_).write(buf);
}
Result<std::size_t> StdoutLock::write_vectored(std::span<const IoSlice> bufs) {
  push_stage(inner_);
  return StdoutCellWriter(inner_).write_vectored(bufs);
}
bool StdoutLock::is_write_vectored() const { return true; }
Result<void> StdoutLock::flush() {
  push_stage(inner_);
  return StdoutCellWriter(inner_).flush();
}
Result<void> StdoutLock::write_all(std::span<const std::uint8_t> buf) {
  push_stage(inner_);
  return StdoutCellWriter(inner_).write_all(buf);
}
Result<void> StdoutLock::write_all_vectored(std::span<IoSlice> bufs) {
  push_stage(inner_);
  return StdoutCellWriter(inner_).write_all_vectored(bufs);
}

// There is no staged text to push for standard error, so the lock and the borrow made by the call
// are enough.
#define KELP_STDERR_LOCKED(call) \
  RLockGuard g(inner_->lock);    \
  StderrCellWriter w(inner_);    \
  return w.call

Result<std::size_t> Stderr::write(std::span<const std::uint8_t> buf) { KELP_STDERR_LOCKED(write(buf)); }
Result<std::size_t> Stderr::write_vectored(std::span<const IoSlice> bufs) { KELP_STDERR_LOCKED(write_vectored(bufs)); }
bool Stderr::is_write_vectored() const { return true; }
Result<void> Stderr::flush() { KELP_STDERR_LOCKED(flush()); }
Result<void> Stderr::write_all(std::span<const std::uint8_t> buf) { KELP_STDERR_LOCKED(write_all(buf)); }
Result<void> Stderr::write_all_vectored(std::span<IoSlice> bufs) { KELP_STDERR_LOCKED(write_all_vectored(bufs)); }
Result<void> Stderr::write_fmt(fmt::Arguments args) {
  // One lock spans all pieces of the formatted text, so another thread's output can't come between
  // them.
  RLockGuard g(inner_->lock);
  StderrCellWriter w(inner_);
  return write_text(w, args, false);
}
#undef KELP_STDERR_LOCKED

StderrLock Stderr::lock() const {
  inner_->lock.lock();
  return StderrLock(inner_);
}
StderrLock::~StderrLock() {
  if (inner_ != nullptr) inner_->lock.unlock();
}
Result<std::size_t> StderrLock::write(std::span<const std::uint8_t> buf) { return StderrCellWriter(inner_).write(buf); }
Result<std::size_t> StderrLock::write_vectored(std::span<const IoSlice> bufs) {
  return StderrCellWriter(inner_).write_vectored(bufs);
}
bool StderrLock::is_write_vectored() const { return true; }
Result<void> StderrLock::flush() { return StderrCellWriter(inner_).flush(); }
Result<void> StderrLock::write_all(std::span<const std::uint8_t> buf) { return StderrCellWriter(inner_).write_all(buf); }
Result<void> StderrLock::write_all_vectored(std::span<IoSlice> bufs) {
  return StderrCellWriter(inner_).write_all_vectored(bufs);
}

// ---- taking a descriptor ------------------------------------------------------

Result<void> replace_stdio_fd(os::fd::BorrowedFd target, os::fd::OwnedFd source) {
  // dup2 closes what `target` referred to and makes it a second name for the file of `source` in
  // one step, so the number is not free in between. The result does not carry the close-on-exec
  // flag.
  Result<int> d = sys::check_ret(sys::syscalls().dup2(source.as_raw_fd(), target.as_raw_fd()));
  // `source` closes here whatever the outcome.
  if (d.is_err()) return Err(std::move(d).error());
  return {};
}

namespace {

enum class Which { In, Out, Err };

Result<os::fd::OwnedFd> take_fd_locked(Which which, int fd) {
  // Both new descriptors are obtained before the stream is touched, so if either call fails the
  // stream stays as it was.
  KELP_TRY(int null_raw, sys::check_ret(sys::syscalls().open64("/dev/null", O_RDWR | O_CLOEXEC, 0666)));
  os::fd::OwnedFd null_fd = os::fd::OwnedFd::from_raw_fd(null_raw);
  // Asks for the lowest free number from 3 upwards, so the descriptor handed out can't occupy one
  // of the standard numbers 0 to 2.
  KELP_TRY(int dup_raw, sys::check_ret(sys::syscalls().fcntl(fd, F_DUPFD_CLOEXEC, 3)));
  os::fd::OwnedFd dup = os::fd::OwnedFd::from_raw_fd(dup_raw);
  if (which == Which::Out) {
    StdoutInner* in = stdout_inner();
    Borrow b(in->borrowed);
    // Text printed so far belongs to the old file, so it must be flushed before the number is
    // redirected, first from the line writer and then from the C stream. A failure here returns
    // before the redirect.
    KELP_TRY_VOID(in->writer->flush_buf());
    // The C stream holds what the line writer handed on.
    if (std::fflush(::stdout) != 0) {
      const int e = errno;
      std::clearerr(::stdout);
      if (e != EBADF) return Err(Error::from_errno(e));
    }
  } else if (which == Which::Err) {
    // Standard error buffers nothing, so all that is needed is the check that no write is in
    // progress.
    if (stderr_instance.borrowed) already_borrowed();
  }
  // From here on the standard number refers to /dev/null: later reads meet end of file and later
  // writes are discarded, while `dup` keeps the original file open for the caller.
  KELP_TRY_VOID(replace_stdio_fd(os::fd::BorrowedFd::borrow_raw(fd), std::move(null_fd)));
  return dup;
}

}  // namespace

Result<os::fd::OwnedFd> take_fd(const Stdin& s) {
  // The lock is held until the swap is complete, so no other thread can use the stream halfway
  // through.
  StdinLock l = s.lock();
  return take_fd(l);
}
Result<os::fd::OwnedFd> take_fd(const Stdout& s) {
  StdoutLock l = s.lock();
  return take_fd(l);
}
Result<os::fd::OwnedFd> take_fd(const Stderr& s) {
  StderrLock l = s.lock();
  return take_fd(l);
}
// The lock argument is not used; it shows that the caller holds the stream for the duration of the
// swap.
Result<os::fd::OwnedFd> take_fd(StdinLock&) { return take_fd_locked(Which::In, 0); }
Result<os::fd::OwnedFd> take_fd(StdoutLock&) { return take_fd_locked(Which::Out, 1); }
Result<os::fd::OwnedFd> take_fd(StderrLock&) { return take_fd_locked(Which::Err, 2); }

namespace detail {
// The debug functions ignore the value and print just a name, so they take no lock and can be used
// while the stream is locked elsewhere.
fmt::Result debug_stdin(const void*, fmt::Formatter& f) { return f.debug_struct("Stdin").finish_non_exhaustive(); }
fmt::Result debug_stdin_lock(const void*, fmt::Formatter& f) { return f.debug_struct("StdinLock").finish_non_exhaustive(); }
fmt::Result debug_stdout(const void*, fmt::Formatter& f) { return f.debug_struct("Stdout").finish_non_exhaustive(); }
fmt::Result debug_stdout_lock(const void*, fmt::Formatter& f) { return f.debug_struct("StdoutLock").finish_non_exhaustive(); }
fmt::Result debug_stderr(const void*, fmt::Formatter& f) { return f.debug_struct("Stderr").finish_non_exhaustive(); }
fmt::Result debug_stderr_lock(const void*, fmt::Formatter& f) { return f.debug_struct("StderrLock").finish_non_exhaustive(); }
}  // namespace detail

}  // namespace kelp::io
