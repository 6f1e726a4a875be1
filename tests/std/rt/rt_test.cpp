// Whole-process tests of the runtime start: closed standard descriptors,
// the SIGPIPE attribute, exit codes, process::exit from two threads and
// from an atexit handler. They run tests/programs/rt_main.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

struct Outcome {
  int status;
  std::string err;
  std::string out;  // what reached descriptor 1
};

std::string read_all(int fd) {
  std::string s;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) s.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return s;
}

// Runs rt_main with `args`, its descriptors in `closed` closed (the
// captured standard error then goes nowhere when 2 is closed).
Outcome run(std::vector<std::string> args, std::vector<int> closed = {}, int initial_sigpipe = -1) {
  const std::string prog = std::string(KELP_PROGRAMS_DIR) + "/rt_main";
  int fds[2];
  int outs[2];
  EXPECT_EQ(::pipe(fds), 0);
  EXPECT_EQ(::pipe(outs), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::close(outs[0]);
    ::dup2(fds[1], 2);
    ::dup2(outs[1], 1);
    ::close(fds[1]);
    ::close(outs[1]);
    if (initial_sigpipe >= 0) ::signal(SIGPIPE, initial_sigpipe == 1 ? SIG_IGN : SIG_DFL);
    for (int fd : closed) ::close(fd);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(prog.c_str()));
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(prog.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  ::close(outs[1]);
  // The programs write far less than a pipe holds, so reading one pipe to
  // its end before the other cannot stall the child.
  std::string err = read_all(fds[0]);
  std::string out = read_all(outs[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {status, err, out};
}

int exit_code(const Outcome& r) { return WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1000 - WTERMSIG(r.status); }

TEST(RtStart, ExitCodes) {
  EXPECT_EQ(exit_code(run({"exit3"})), 3);
  EXPECT_EQ(exit_code(run({"exitm1"})), 255);
  Outcome p = run({"panic"});
  EXPECT_EQ(exit_code(p), 101);
  EXPECT_NE(p.err.find("\nthread 'main' ("), std::string::npos) << p.err;
  EXPECT_NE(p.err.find(") panicked at tests/programs/rt_main.cpp:"), std::string::npos) << p.err;
  EXPECT_NE(p.err.find(":\nmain panics\nnote: run with `KELP_BACKTRACE=1`"), std::string::npos) << p.err;
  EXPECT_EQ(exit_code(run({"cleanup_twice"})), 0);
}

TEST(RtStart, ClosedStandardDescriptorsAreOpenOnDevNull) {
  // (Descriptor 0 of the test itself may be /dev/null already.)
  EXPECT_EQ(exit_code(run({"fds"}, {1})) & 6, 1 << 1);
  EXPECT_EQ(exit_code(run({"fds"}, {0, 2})) & 5, 5);
  EXPECT_EQ(exit_code(run({"fds"}, {0, 1, 2})), 7);
}

TEST(RtStart, SigpipeAttribute) {
  struct Case {
    int attribute;
    int inherited;  // 0 default, 1 ignored
    int expected;   // the disposition main sees, or -1 for the fatal error
  };
  const Case cases[] = {{0, 0, 1}, {1, 0, 0}, {1, 1, 1}, {2, 0, 1}, {3, 1, 0}, {4, 0, -1}};
  for (const Case& c : cases) {
    Outcome r = run({"sigpipe", std::to_string(c.attribute)}, {}, c.inherited);
    if (c.expected >= 0) {
      EXPECT_EQ(exit_code(r), c.expected) << "attribute " << c.attribute << " " << r.err;
    } else {
      EXPECT_EQ(exit_code(r), -1000 - SIGABRT);
      EXPECT_NE(r.err.find("fatal runtime error: initialization or cleanup bug, aborting\n"), std::string::npos)
          << r.err;
    }
  }
}

TEST(RtStart, PayloadTypesAcrossTheSharedObject) { EXPECT_EQ(exit_code(run({"payloads"})), 0); }

TEST(RtExit, FromTwoThreadsAtOnceExitsOnce) {
  for (int i = 0; i < 5; ++i) EXPECT_EQ(exit_code(run({"exit_threads"})), 7);
}

// The tail left in stdout's buffer reaches descriptor 1 once: the runtime's
// cleanup and the atexit registrations of the library must not both write it.
TEST(RtExit, CleanupFlushesStandardOutputOnce) {
  Outcome r = run({"print_return"});
  EXPECT_EQ(exit_code(r), 0) << r.err;
  EXPECT_EQ(r.out, "line 1\ntail 2");
  Outcome e = run({"print_exit"});
  EXPECT_EQ(exit_code(e), 6) << e.err;
  EXPECT_EQ(e.out, "line 1\ntail 2");
}

TEST(RtExit, ReentrantFromAnAtexitHandlerAborts) {
  Outcome r = run({"reentrant"});
  EXPECT_EQ(exit_code(r), -1000 - SIGABRT);
  EXPECT_NE(r.err.find("std::process::exit called re-entrantly"), std::string::npos) << r.err;
}

}  // namespace
