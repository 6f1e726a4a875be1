// flags: -Wthread-safety -Werror=thread-safety-analysis
// expect: writing variable 'value' requires holding mutex 'lock' exclusively
// A shared (read) lock does not allow writing data that the lock guards.
#include <kelp/sync/rwlock.hpp>

struct Cell {
  kelp::sync::RwLock<> lock;
  int value KELP_GUARDED_BY(lock) = 0;

  void bump() {
    kelp::sync::ReadLock r(lock);
    value += 1;
  }
};

void f() {
  Cell c;
  c.bump();
}
