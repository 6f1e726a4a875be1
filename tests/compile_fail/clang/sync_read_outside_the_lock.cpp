// flags: -Wthread-safety -Werror=thread-safety-analysis
// expect: reading variable 'balance' requires holding mutex 'mu'
// Data marked KELP_GUARDED_BY(mu) may be read only while mu is held.
#include <kelp/sync/mutex.hpp>

struct Account {
  kelp::sync::Mutex<> mu;
  long balance KELP_GUARDED_BY(mu) = 0;

  void deposit(long n) {
    kelp::sync::MutexLock lock(mu);
    balance += n;
  }
  long peek() { return balance; }
};

long f() {
  Account a;
  a.deposit(1);
  return a.peek();
}
