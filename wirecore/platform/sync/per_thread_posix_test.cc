namespace wirecore::platform::sync {
namespace {

// Runs its function when the thread's thread_local objects are destroyed.
class Late {
 public:
  explicit Late(void (*fn)()) : fn_(fn) {}
  Late(const Late&) = delete;
  Late& operator=(const Late&) = delete;
  ~Late() { fn_(); }

 private:
  void (*const fn_)();
};

}  // namespace

// A thread_local made before the thread's first per-thread object: the C
// library destroys thread_locals in the reverse order of their making, so
// its destructor runs after the one that destroys those objects.
void RunAfterThreadObjects(void (*fn)()) {
  thread_local Late late(fn);
  static_cast<void>(late);
}

}  // namespace wirecore::platform::sync
