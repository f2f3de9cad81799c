// Preloaded into the test binary by ctest's threads_census: a thread started
// (by a test, or by a program that a test runs) ends the process with a
// message, so that a test that starts threads without the label `threads`
// fails, named by the test's own output.
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

extern "C" int pthread_create(pthread_t* /*thread*/, const pthread_attr_t* /*attributes*/,
                              void* (* /*start*/)(void*), void* /*argument*/) {
  constexpr std::string_view kMessage =
      "threads_census: this test starts a thread; list its suite among the tests labelled "
      "threads in tests/CMakeLists.txt, so that the ThreadSanitizer build runs it\n";
  if (write(STDERR_FILENO, kMessage.data(), kMessage.size()) < 0) {
    _exit(70);
  }
  std::abort();
}
