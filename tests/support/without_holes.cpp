// Starts a program where the file system cannot tell where a file's holes are:
// lseek with SEEK_DATA or SEEK_HOLE fails with EINVAL, as on a file system
// without those answers, so that a sparse file is read whole, zeros and all.
// A seccomp filter, which needs no privilege, gives the answer; everything
// else passes.
//
// usage: without_holes PROGRAM [ARGUMENT...]
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>

namespace {

#if defined(__x86_64__)
constexpr unsigned Architecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned Architecture = AUDIT_ARCH_AARCH64;
#else
#error "no seccomp architecture for this machine"
#endif

// The low 32 bits of the call's third argument, whence.
constexpr unsigned WhenceOffset = offsetof(seccomp_data, args) + 2 * sizeof(__u64);

bool RefuseHoleQuestions() {
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, Architecture, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_lseek, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, WhenceOffset),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SEEK_DATA, 1, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SEEK_HOLE, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter, 0, 0) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: without_holes PROGRAM [ARGUMENT...]\n");
    return 64;
  }
  if (!RefuseHoleQuestions()) {
    std::perror("without_holes: seccomp");
    return 70;
  }
  execv(argv[1], argv + 1);
  std::perror("without_holes: exec");
  return 127;
}
