// flags: -Wthread-safety -Wthread-safety-beta -Werror
// expect: compiles
// The control: guarded data touched under the scoped locks, and the
// guard-returning API, draw no thread-safety warning.
#include <utility>

#include <kelp/sync/condvar.hpp>
#include <kelp/sync/mutex.hpp>
#include <kelp/sync/nonpoison.hpp>
#include <kelp/sync/rwlock.hpp>

// Pairs each lock type, poisoning and not, with one field it guards.
struct State {
  kelp::sync::Mutex<> mu;
  kelp::sync::RwLock<> rw;
  kelp::sync::nonpoison::Mutex<> np;
  kelp::sync::nonpoison::RwLock<> nprw;
  long a KELP_GUARDED_BY(mu) = 0;
  long b KELP_GUARDED_BY(rw) = 0;
  long c KELP_GUARDED_BY(np) = 0;
  long d KELP_GUARDED_BY(nprw) = 0;

  // Each scoped lock ends with its block, so no two are held at once. `sum` is a local and needs
  // no lock. The first call returns 3: a, b and d are added, c is only incremented.
  long touch() {
    long sum = 0;
    {
      kelp::sync::MutexLock l(mu);
      a += 1;
      sum += a;
    }
    {
      kelp::sync::WriteLock w(rw);
      b += 1;
    }
    {
      kelp::sync::ReadLock r(rw);
      // Reading needs only the shared lock; the increment above takes the exclusive one.
      sum += b;
    }
    {
      kelp::sync::nonpoison::MutexLock l(np);
      c += 1;
    }
    {
      kelp::sync::nonpoison::WriteLock w(nprw);
      d += 1;
    }
    {
      kelp::sync::nonpoison::ReadLock r(nprw);
      sum += d;
    }
    return sum;
  }
};

int values() {
  kelp::sync::Mutex<int> m(1);
  kelp::sync::Condvar cv;
  auto g = m.lock().unwrap();
  *g += 1;
  // The guard is moved into the wait and comes back as w.first, so g must not be used afterwards.
  auto w = cv.wait_timeout(std::move(g), kelp::time::Duration::from_millis(1)).unwrap();
  kelp::sync::nonpoison::Mutex<int> n(2);
  auto h = n.lock();
  kelp::sync::RwLock<int> l(3);
  auto r = l.read().unwrap();
  return *w.first + *h + *r;
}
