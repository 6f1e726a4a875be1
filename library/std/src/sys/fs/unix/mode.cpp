/*
 * Writes the debug text of file modes: the octal value, then an `ls -l` style listing in
 * parentheses when the type has a letter. debug_mode builds the text with the help of type_letter
 * and exec_place. The printers for permissions and file types wrap their value in a Mode and hand
 * it to a struct builder as a field.
 */
#include <kelp/fmt/builders.hpp>
#include <kelp/fmt/format_args.hpp>
#include <kelp/sys/fs/unix/mode.hpp>

namespace kelp::sys::fs::unix::detail {

using namespace kelp::literals;

namespace {

// The type letter of an `ls -l` listing, or 0 for the types that get none.
char type_letter(mode_t mode) noexcept {
  switch (mode & S_TYPE_MASK) {
    case S_TYPE_FIFO: return 'p';
    case S_TYPE_CHAR: return 'c';
    case S_TYPE_DIR: return 'd';
    case S_TYPE_BLOCK: return 'b';
    case S_TYPE_FILE: return '-';
    case S_TYPE_SYMLINK: return 'l';
    default: return 0;
  }
}

// The execute place of one class: x or -, or the special bit's letter
// (lower case when execute is also set).
char exec_place(mode_t mode, mode_t exec_bit, mode_t special_bit, char special) noexcept {
  const bool x = (mode & exec_bit) != 0;
  // Mode 04755 shows s in the owner's place, while 04644 shows S, since the special bit is set
  // there without execute.
  if ((mode & special_bit) == 0) return x ? 'x' : '-';
  return x ? special : static_cast<char>(special - 'a' + 'A');
}

}  // namespace

fmt::Result debug_mode(const void* value, fmt::Formatter& f) {
  const mode_t mode = static_cast<const Mode*>(value)->bits();
  if (fmt::Result r = kelp::format_to(f.sink(), "0o{:06o}"_f, mode); r.is_err()) return r;
  const char type = type_letter(mode);
  // A bare set of permission bits has no type either, so it ends here with the octal form alone.
  if (type == 0) return {};
  // The sticky bit gets its letter only on a directory: 041777 prints as 0o041777 (drwxrwxrwt). On
  // other types the last place shows plain x or -.
  const bool dir = (mode & S_TYPE_MASK) == S_TYPE_DIR;
  char listing[13] = {' ', '(', type,
                      (mode & 0400) ? 'r' : '-',
                      (mode & 0200) ? 'w' : '-',
                      exec_place(mode, 0100, 04000, 's'),
                      (mode & 040) ? 'r' : '-',
                      (mode & 020) ? 'w' : '-',
                      exec_place(mode, 010, 02000, 's'),
                      (mode & 04) ? 'r' : '-',
                      (mode & 02) ? 'w' : '-',
                      dir ? exec_place(mode, 01, 01000, 't') : ((mode & 01) ? 'x' : '-'),
                      ')'};
  // The array has no terminating null, so its size is the exact length. Every character put in it
  // is ASCII, which is what the unchecked conversion relies on.
  return f.write_str(Str::from_utf8_unchecked(listing, sizeof listing));
}

fmt::Result debug_file_permissions(const void* value, fmt::Formatter& f) {
  const Mode mode(static_cast<const FilePermissions*>(value)->mode());
  return f.debug_struct("FilePermissions").field("mode", mode).finish();
}

fmt::Result debug_file_type(const void* value, fmt::Formatter& f) {
  const Mode mode(static_cast<const FileType*>(value)->mode());
  return f.debug_struct("FileType").field("mode", mode).finish();
}

}  // namespace kelp::sys::fs::unix::detail
