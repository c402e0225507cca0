#include "platform/terminal_mode.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace po {
namespace {

// Reset of the cursor shape to the terminal's default.
constexpr char kDefaultCursorShape[] = "\x1b[0 q";

// Everything the signal handlers touch is plain data set up beforehand.
struct RawModeState {
  termios saved{};
  int in_fd = -1;
  int screen_fd = -1;
  volatile sig_atomic_t raw = 0;
  volatile sig_atomic_t shape_changed = 0;
  // A pipe whose read end holds a byte for each continuation.
  int resumed_read = -1;
  int resumed_write = -1;
  bool hooks_installed = false;
};
RawModeState g_state;

// Signals after which the terminal must not be left raw.
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGABRT, SIGFPE,
                                  SIGBUS, SIGSEGV, SIGPIPE, SIGTERM};
struct sigaction g_previous[NSIG];
bool g_hooked[NSIG];

bool IsFaultSignal(int sig) { return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL; }

termios RawSettings(const termios& saved) {
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

void ApplyRaw() {
  termios raw = RawSettings(g_state.saved);
  if (tcsetattr(g_state.in_fd, TCSANOW, &raw) == 0) g_state.raw = 1;
}

// Only async-signal-safe calls from here on down.
void RestoreShape() {
  if (g_state.shape_changed && g_state.screen_fd >= 0) {
    ssize_t ignored = write(g_state.screen_fd, kDefaultCursorShape, sizeof kDefaultCursorShape - 1);
    (void)ignored;
  }
  g_state.shape_changed = 0;
}

void RestoreTerminal() {
  RestoreShape();
  if (g_state.raw) {
    tcsetattr(g_state.in_fd, TCSANOW, &g_state.saved);
    g_state.raw = 0;
  }
}

void OnEndingSignal(int sig) {
  int saved_errno = errno;
  RestoreTerminal();
  sigaction(sig, &g_previous[sig], nullptr);
  g_hooked[sig] = false;
  // A fault comes back by itself when the handler returns, with its own
  // details for whoever handles it next; anything else is sent again.
  if (!IsFaultSignal(sig)) raise(sig);
  errno = saved_errno;
}

void InstallStopHandler();

// Ctrl-Z: give the terminal back while stopped, take it again on return.
void OnStop(int) {
  int saved_errno = errno;
  bool was_raw = g_state.raw != 0;
  RestoreTerminal();
  signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);
  // Running again.
  InstallStopHandler();
  if (was_raw) {
    tcgetattr(g_state.in_fd, &g_state.saved);
    ApplyRaw();
    if (g_state.resumed_write >= 0) {
      const char note = 1;
      ssize_t ignored = write(g_state.resumed_write, &note, 1);
      (void)ignored;
    }
  }
  errno = saved_errno;
}

void InstallHandler(int sig, void (*handler)(int)) {
  struct sigaction previous;
  if (sigaction(sig, nullptr, &previous) != 0) return;
  if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) return;  // ignored stays ignored
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (sigaction(sig, &action, nullptr) == 0 && handler != OnStop) {
    g_previous[sig] = previous;
    g_hooked[sig] = true;
  }
}

void InstallStopHandler() { InstallHandler(SIGTSTP, OnStop); }

void RestoreAtExit() { RestoreTerminal(); }

// Once: the exit hook and Ctrl-Z. Every time: the handler of each ending
// signal that is not hooked (any more).
void InstallHooks() {
  if (!g_state.hooks_installed) {
    g_state.hooks_installed = true;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      g_state.resumed_read = fds[0];
      g_state.resumed_write = fds[1];
    }
    std::atexit(RestoreAtExit);
    InstallStopHandler();
  }
  for (int sig : kEndingSignals)
    if (!g_hooked[sig]) InstallHandler(sig, OnEndingSignal);
}

}  // namespace

bool EnterRawMode(int in_fd, int screen_fd) {
  if (g_state.raw && g_state.in_fd == in_fd) return true;
  if (g_state.raw) LeaveRawMode();
  termios current;
  if (tcgetattr(in_fd, &current) != 0) return false;
  g_state.saved = current;
  g_state.in_fd = in_fd;
  g_state.screen_fd = screen_fd;
  InstallHooks();
  ApplyRaw();
  return g_state.raw != 0;
}

void LeaveRawMode() { RestoreTerminal(); }

bool InRawMode() { return g_state.raw != 0; }

void NoteCursorShapeChanged() { g_state.shape_changed = 1; }

void RestoreCursorShape() { RestoreShape(); }

bool TakeResumed() {
  if (g_state.resumed_read < 0) return false;
  bool resumed = false;
  char notes[16];
  while (read(g_state.resumed_read, notes, sizeof notes) > 0) resumed = true;
  return resumed;
}

int ResumedSignal() { return g_state.resumed_read; }

}  // namespace po
