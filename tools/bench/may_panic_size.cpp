// The code a KELP_MAY_PANIC destructor adds: tools/bench/may_panic_size.sh
// builds this file twice, once as it is and once with -DKELP_SIZE_NOEXCEPT
// (the same destructor noexcept), and compares the sections.
//
// Owned is the shape of the library's owners of user values (Payload, Hook,
// io::Error's custom box, the thread packets): a pointer and a drop function
// that may run user code. The functions are the ways such an owner is
// destroyed: one local, several locals in one scope, one per loop turn, and
// members of an aggregate.
#include <kelp/config.hpp>

#ifdef KELP_SIZE_NOEXCEPT
#define KELP_SIZE_DTOR noexcept
#else
#define KELP_SIZE_DTOR KELP_MAY_PANIC
#endif

namespace sized {

using DropFn = void (*)(void*);

struct Owned {
  void* data;
  DropFn drop;
  Owned(void* d, DropFn f) : data(d), drop(f) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() KELP_SIZE_DTOR {
    if (drop != nullptr) drop(data);
  }
};

// Defined elsewhere: opaque calls that may unwind.
Owned make(int n);
void use(int n);

int one(int n) {
  Owned a = make(n);
  use(1);
  return n;
}

int three(int n) {
  Owned a = make(n);
  Owned b = make(n + 1);
  use(2);
  Owned c = make(n + 2);
  use(3);
  return n;
}

int per_turn(int n) {
  for (int i = 0; i < n; ++i) {
    Owned a = make(i);
    use(i);
  }
  return n;
}

struct Pair {
  Owned x;
  Owned y;
};

void drop_pair(Pair* p) { p->~Pair(); }

}  // namespace sized
