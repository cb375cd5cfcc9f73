/*
 * Runs gnuplot in a private temporary folder that is removed even when the program is interrupted.
 * All state is kept in file-level variables that the SIGINT, SIGTERM and SIGHUP handler reads, so
 * only one folder can be live at a time. Each change to that state is made with those signals
 * blocked by Held. The calls go in order: Create makes the folder and installs the handlers; Write
 * registers and writes scripts and data; Run spawns gnuplot there and waits; Read fetches a
 * picture; Remove ends gnuplot, deletes the registered files and the folder, and restores the
 * handlers.
 */
#include "gnuplot_run.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core_io.hpp"

// Passed to posix_spawnp, so gnuplot gets this process's environment.
extern char** environ;

namespace plotting {
namespace {

using fit::Fail;

// At most 32 registered names of under 32 bytes each, kept in fixed arrays that the handler reads
// without allocating.
constexpr int kMaxNames = 32;
constexpr std::size_t kNameSize = 32;
constexpr const char* kMessages = "messages.txt";
const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = 3;

// What the signal handler reads: set completely before it is marked live.
char folder_path[4096];
int folder_fd = -1;
char names[kMaxNames][kNameSize];
volatile sig_atomic_t name_count = 0;
volatile sig_atomic_t live = 0;
volatile sig_atomic_t child = 0;  // gnuplot's pid while it runs
struct sigaction previous[kSignalCount];
// installed[i] marks the signals that got this file's handler; only those are restored.
bool installed[kSignalCount];

// Async-signal-safe: ends gnuplot, then removes its files and the folder.
void CleanUp() {
  // child is read once, so the kill and the wait act on the same pid.
  const pid_t pid = child;
  if (pid > 0) {
    // gnuplot is ended and waited for before its files are unlinked, so it cannot go on writing
    // into the folder.
    kill(pid, SIGTERM);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    child = 0;
  }
  if (!live) return;
  // unlinkat goes through folder_fd, so only names inside the folder are removed.
  for (int i = 0; i < name_count; ++i) unlinkat(folder_fd, names[i], 0);
  rmdir(folder_path);
  live = 0;
}

extern "C" void RemoveFolderAndResignal(int signal_number) {
  CleanUp();
  for (int i = 0; i < kSignalCount; ++i)
    if (kSignals[i] == signal_number && installed[i]) {
      // The earlier disposition is put back, and the signal is raised again; it stays blocked
      // while this handler runs, so the earlier handler or the default action receives it once the
      // handler returns.
      sigaction(signal_number, &previous[i], nullptr);
      installed[i] = false;
    }
  raise(signal_number);  // delivered to the earlier handler when this one returns
}

sigset_t SignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kSignals) sigaddset(&set, s);
  return set;
}

// Holds the signals back while the handler's state changes.
class Held {
 public:
  Held() {
    const sigset_t set = SignalSet();
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~Held() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  const sigset_t& old() const { return old_; }

 private:
  sigset_t old_;
};

void InstallHandlers() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = RemoveFolderAndResignal;
  // All three signals are blocked inside the handler, so a second signal cannot start CleanUp
  // again midway.
  action.sa_mask = SignalSet();
  for (int i = 0; i < kSignalCount; ++i) {
    installed[i] = false;
    // A signal the program was started ignoring stays ignored.
    if (sigaction(kSignals[i], nullptr, &previous[i]) != 0 || previous[i].sa_handler == SIG_IGN)
      continue;
    installed[i] = sigaction(kSignals[i], &action, nullptr) == 0;
  }
}

void RestoreHandlers() {
  for (int i = 0; i < kSignalCount; ++i)
    if (installed[i]) {
      sigaction(kSignals[i], &previous[i], nullptr);
      installed[i] = false;
    }
}

// Names must be 1 to 31 bytes of letters, digits, '.', '_' or '-', not starting with '.', so "."
// and ".." and anything holding '/' are refused.
bool IsPlainName(const char* name) {
  const std::size_t size = std::strlen(name);
  if (size == 0 || size >= kNameSize || name[0] == '.') return false;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = name[i];
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
    if (!plain) return false;
  }
  return true;
}

// The first line gnuplot wrote to standard error.
std::string FirstMessage() {
  std::string text;
  const int fd = openat(folder_fd, kMessages, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[512];
  // One read of at most 512 bytes, since only the first line is kept.
  const ssize_t n = read(fd, buffer, sizeof buffer);
  close(fd);
  if (n > 0) text.assign(buffer, static_cast<std::size_t>(n));
  while (!text.empty() && (text[0] == '\n' || text[0] == ' ')) text.erase(0, 1);
  const std::size_t end = text.find('\n');
  if (end != std::string::npos) text.resize(end);
  return text;
}

}  // namespace

// Quotes text as a gnuplot single-quoted string: each quote is doubled and each control byte
// becomes '?', so O'Hare gives 'O''Hare'.
std::string GnuplotText(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f)
      quoted += '?';
    else if (c == '\'')
      quoted += "''";
    else
      quoted += c;
  }
  return quoted + "'";
}

bool GnuplotFolder::Create() {
  if (live) return Fail("a folder for gnuplot is already in use");
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp");
  pattern += "/quorvane-fit-XXXXXX";
  // A TMPDIR too long for folder_path falls back to /tmp.
  if (pattern.size() >= sizeof folder_path) pattern = "/tmp/quorvane-fit-XXXXXX";
  // folder_path belongs to the handler's state, so it is filled with the signals held.
  Held held;
  std::memcpy(folder_path, pattern.c_str(), pattern.size() + 1);
  if (mkdtemp(folder_path) == nullptr)
    return Fail("cannot create a temporary folder for gnuplot in %s: %s",
                pattern.substr(0, pattern.size() - 21).c_str(), std::strerror(errno));
  // The open folder lets every later file be reached with openat through folder_fd.
  folder_fd = open(folder_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) {
    const int error = errno;
    rmdir(folder_path);
    return Fail("cannot open the temporary folder %s: %s", folder_path, std::strerror(error));
  }
  name_count = 0;
  // live is set only after folder_fd and name_count are ready, and the handlers are installed
  // last.
  live = 1;
  InstallHandlers();
  return true;
}

bool GnuplotFolder::Register(const char* name) {
  if (!IsPlainName(name)) return Fail("\"%s\" is no name for a file of gnuplot's", name);
  // A name already registered is accepted again without taking a new slot.
  for (int i = 0; i < name_count; ++i)
    if (std::strcmp(names[i], name) == 0) return true;
  if (name_count == kMaxNames) return Fail("too many files for gnuplot");
  // The count rises only after the name is fully copied, so the handler never reads a partly
  // written slot.
  Held held;
  std::strcpy(names[name_count], name);
  name_count = name_count + 1;
  return true;
}

bool GnuplotFolder::Write(const char* name, const std::string& text) {
  if (!Register(name)) return false;
  // With O_NOFOLLOW, a symbolic link in the folder's place makes the open fail; 0600 gives access
  // to the owner only.
  const int fd =
      openat(folder_fd, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return Fail("cannot write gnuplot's %s in %s: %s", name, folder_path, std::strerror(errno));
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as a failure, which stops the loop from spinning.
    if (n <= 0) {
      const int error = errno;
      close(fd);
      return Fail("cannot write gnuplot's %s in %s: %s", name, folder_path, std::strerror(error));
    }
    done += static_cast<std::size_t>(n);
  }
  if (close(fd) != 0)
    return Fail("cannot write gnuplot's %s in %s: %s", name, folder_path, std::strerror(errno));
  return true;
}

bool GnuplotFolder::Run(const char* script, const std::string& what) {
  // messages.txt is registered so that cleanup removes it too.
  if (!Register(kMessages)) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // gnuplot runs inside the folder, so the script's relative names and messages.txt resolve there.
  posix_spawn_file_actions_addfchdir_np(&actions, folder_fd);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, kMessages, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  const sigset_t signals = SignalSet();
  // The three signals are set to their default action in gnuplot, even where this process ignores
  // them, so the SIGTERM from CleanUp ends it.
  posix_spawnattr_setsigdefault(&attributes, &signals);
  char gnuplot[] = "gnuplot", defaults[] = "-d";
  std::string script_name = script;
  char* argv[] = {gnuplot, defaults, &script_name[0], nullptr};
  int spawned;
  pid_t pid = 0;
  {
    // The child's pid is known to the handler before a signal can come.
    Held held;
    // gnuplot starts with the signal mask from before Held, not with the three signals blocked.
    posix_spawnattr_setsigmask(&attributes, &held.old());
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    spawned = posix_spawnp(&pid, "gnuplot", &actions, &attributes, argv, environ);
    // child is set under Held, so a signal that comes right after the spawn still finds gnuplot's
    // pid.
    if (spawned == 0) child = pid;
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0)
    return Fail("%s: cannot run gnuplot (Debian package gnuplot-nox): %s", what.c_str(),
                std::strerror(spawned));
  int status = 0;
  pid_t waited;
  while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  {
    Held held;
    child = 0;
  }
  if (waited < 0) return Fail("%s: gnuplot: %s", what.c_str(), std::strerror(errno));
  // Any result other than a normal exit with status 0, death by a signal included, is reported
  // with gnuplot's first message line.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    const std::string message = FirstMessage();
    return Fail("%s: gnuplot failed: %s", what.c_str(),
                message.empty() ? "no message" : message.c_str());
  }
  return true;
}

bool GnuplotFolder::Read(const char* name, std::string& bytes, const std::string& what) {
  bytes.clear();
  // O_NOFOLLOW: a symbolic link in the picture's place is not read.
  const int fd = openat(folder_fd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return Fail("%s: gnuplot wrote no picture: %s", what.c_str(), std::strerror(errno));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      close(fd);
      return Fail("%s: cannot read gnuplot's picture: %s", what.c_str(), std::strerror(error));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  // A picture file that exists but is empty counts as a failure.
  if (bytes.empty()) return Fail("%s: gnuplot wrote an empty picture", what.c_str());
  return true;
}

void GnuplotFolder::Remove() {
  // Remove on a folder that is not live does nothing, so a second call returns at once.
  if (!live) return;
  {
    // The signals are held so the handler cannot run CleanUp at the same time.
    Held held;
    CleanUp();
    RestoreHandlers();
  }
  // The descriptor is closed only after the folder and its files are gone.
  close(folder_fd);
  folder_fd = -1;
}

}  // namespace plotting
