// Spawn hooks: a per-thread chain of shared, immutable nodes; each new
// thread inherits its parent's chain.
#include <kelp/detail/atomic.hpp>

#include <kelp/sys/thread_local_/destructors.hpp>
#include <kelp/thread/internal.hpp>
#include <kelp/thread/spawn.hpp>

namespace kelp::thread::spawnhook {

namespace {

using sys::thread_local_::LocalState;

struct Slot {
  SpawnHook* head;
  LocalState state;
};
KELP_THREAD_LOCAL Slot SPAWN_HOOKS = {nullptr, LocalState::Unused};

void drop_slot(void*) {
  Slot& s = SPAWN_HOOKS;
  s.state = LocalState::Destroyed;
  SpawnHook* head = s.head;
  s.head = nullptr;
  drop_chain(head);
}

// The slot, alive with its destructor registered; nullptr when destroyed.
Slot* slot() {
  Slot& s = SPAWN_HOOKS;
  if (s.state == LocalState::Destroyed) return nullptr;
  if (s.state == LocalState::Unused) {
    sys::thread_local_::destructors::linux_like::register_(&s, &drop_slot);
    s.state = LocalState::Alive;
  }
  return &s;
}

SpawnHook* clone_node(SpawnHook* n) noexcept {
  if (n != nullptr && n->strong.fetch_add(1, kelp::detail::MemoryOrder::Relaxed) < 0) __builtin_trap();
  return n;
}

}  // namespace

void drop_chain(SpawnHook* head) noexcept {
  while (head != nullptr) {
    if (head->strong.fetch_sub(1, kelp::detail::MemoryOrder::AcqRel) != 1) return;
    void* data = head->hook_data;
    const HookVTable* vt = head->hook_vtable;
    SpawnHook* next = head->next;
    detail::box_delete(head);
    vt->drop(data);
    head = next;
  }
}

void add_spawn_hook_erased(void* data, const HookVTable* vtable) {
  Slot* s = slot();
  if (s == nullptr) {
    vtable->drop(data);
    local::panic_access_error();
  }
  s->head = detail::box_new<SpawnHook>(data, vtable, s->head);
}

ChildSpawnHooks run_spawn_hooks(const Thread& t) {
  // A thread that never added a hook has no chain to hand on; its slot need
  // not register a destructor for that.
  if (SPAWN_HOOKS.state == LocalState::Unused) return ChildSpawnHooks();
  Slot* s = slot();
  if (s == nullptr) return ChildSpawnHooks();
  SpawnHook* head = clone_node(s->head);
  Vec<detail::BoxedFn> to_run;
  for (SpawnHook* n = head; n != nullptr; n = n->next) {
    const detail::BoxedFn f = n->hook_vtable->call(n->hook_data, t);
    if (to_run.capacity() == 0) to_run.reserve(4);
    to_run.push(f);
  }
  return ChildSpawnHooks(head, std::move(to_run));
}

ChildSpawnHooks::~ChildSpawnHooks() {
  drop_chain(hooks_);
  for (detail::BoxedFn f : to_run_) f.vtable->drop(f.data);
}

void ChildSpawnHooks::run() && {
  // Nothing inherited and nothing to run: the slot stays unused (and
  // without a destructor, whose registration takes a process-wide lock in
  // the C library) until the thread adds a hook itself.
  if (hooks_ == nullptr && to_run_.len() == 0 && SPAWN_HOOKS.state == LocalState::Unused) return;
  Slot* s = slot();
  if (s == nullptr) local::panic_access_error();
  SpawnHook* old = s->head;
  s->head = hooks_;
  hooks_ = nullptr;
  drop_chain(old);
  Vec<detail::BoxedFn> fns = std::move(to_run_);
  for (detail::BoxedFn f : fns) f.vtable->call_once(f.data);
}

}  // namespace kelp::thread::spawnhook
