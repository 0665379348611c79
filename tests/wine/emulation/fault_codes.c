/* Preloaded into the 32-bit Wine loader when it runs under qemu-user's i386
 * emulator. qemu leaves the trap number of the i386 signal frame at -1, and
 * Wine derives the Windows exception code from it: an access violation would
 * arrive as an illegal instruction. This wraps sigaction for the fault
 * signals and fills the trap number from the signal and its si_code before
 * Wine's handler runs.
 *
 * Built freestanding for i386 against the system's 32-bit libc:
 *   gcc -m32 -O2 -fPIC -shared -nostdlib -ffreestanding -o fault_codes.so \
 *       fault_codes.c /lib/i386-linux-gnu/libc.so.6
 */
typedef void (*sigaction_handler)(int, void *, void *);

/* glibc's i386 struct sigaction: the handler, a 128-byte mask, the flags and
 * the restorer. */
struct guest_sigaction {
  sigaction_handler handler;
  unsigned long mask[32];
  int flags;
  void (*restorer)(void);
};

extern void *dlsym(void *, const char *);
extern int unsetenv(const char *);
#define RTLD_NEXT ((void *)-1l)

enum { SIGTRAP_ = 5, SIGBUS_ = 7, SIGFPE_ = 8, SIGSEGV_ = 11, SA_SIGINFO_ = 4 };
enum { TRAP_TRACE_ = 2, FPE_INTDIV_ = 1, FPE_INTOVF_ = 2, SI_KERNEL_ = 0x80 };
/* Byte offset of uc_mcontext.gregs[REG_TRAPNO] in the i386 ucontext_t. */
enum { TRAPNO_OFFSET = 20 + 12 * 4 };

static sigaction_handler wine_handlers[32];

static int trap_number(int sig, int code) {
  switch (sig) {
    case SIGSEGV_: return code == SI_KERNEL_ ? 13 : 14;  /* protection / page fault */
    case SIGBUS_: return 14;
    case SIGFPE_: return code == FPE_INTDIV_ ? 0 : code == FPE_INTOVF_ ? 4 : 16;
    case SIGTRAP_: return code == TRAP_TRACE_ ? 1 : 3;
  }
  return -1;
}

static void fill_trap_number(int sig, void *info, void *context) {
  int code = ((int *)info)[2]; /* si_signo, si_errno, si_code */
  *(int *)((char *)context + TRAPNO_OFFSET) = trap_number(sig, code);
  wine_handlers[sig](sig, info, context);
}

int sigaction(int sig, const struct guest_sigaction *act, struct guest_sigaction *old) {
  static int (*real)(int, const struct guest_sigaction *, struct guest_sigaction *);
  if (!real) real = (int (*)(int, const struct guest_sigaction *, struct guest_sigaction *))dlsym(RTLD_NEXT, "sigaction");
  if (act && (act->flags & SA_SIGINFO_) &&
      (sig == SIGSEGV_ || sig == SIGBUS_ || sig == SIGFPE_ || sig == SIGTRAP_) &&
      act->handler != fill_trap_number) { /* a handler read back is set again as it is */
    struct guest_sigaction wrapped = *act;
    wine_handlers[sig] = act->handler;
    wrapped.handler = fill_trap_number;
    return real(sig, &wrapped, old);
  }
  return real(sig, act, old);
}

/* 64-bit processes this one starts must not see the 32-bit preload. */
__attribute__((constructor)) static void forget_preload(void) { unsetenv("LD_PRELOAD"); }
