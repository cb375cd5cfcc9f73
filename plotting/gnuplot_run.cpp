/*
 * Runs gnuplot inside a private temporary folder and cleans it up, both normally and from a signal
 * handler. Create makes the folder with mkdtemp, keeps a descriptor to it, and makes
 * EndGnuplotAndRemoveFolder the child cleanup layer. Register and Write record file names in
 * file-scope arrays that the handler reads, so the handler can unlink exactly those files. Run
 * spawns gnuplot with the folder as its working directory and waits for it, and ReadPicture reads
 * a result back. Create must succeed before any other call, and only one folder can be live per
 * process, because all of this state is file-scope.
 */
#include "plotting/gnuplot_run.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "support/files.hpp"
#include "support/station_list.hpp"  // support::stations::Visible

extern char** environ;

namespace plotting {
namespace {

using support::CleanupLayer;
using support::Fail;
using support::SignalsHeld;

constexpr const char* kMessages = "messages.txt";
constexpr int kMostNames = 32;
// The size includes the terminating NUL, so a name is at most 31 bytes.
constexpr std::size_t kNameSize = 32;
constexpr std::size_t kMessageLength = 200;

// What the signal handler reads, each part complete before `live` (the
// folder and its names) or `child` (gnuplot's pid) says it is there.
char folder_path[PATH_MAX + 1];
int folder_fd = -1;
char names[kMostNames][kNameSize];
// Raised only after the name has been copied in, and only while signals are held, so the handler
// never unlinks a half-written name.
volatile sig_atomic_t name_count = 0;
volatile sig_atomic_t live = 0;
volatile sig_atomic_t child = 0;

// Ends gnuplot and removes its registered files and the folder; safe in a
// signal handler: the child's layer of the cleanup signals.
void EndGnuplotAndRemoveFolder() {
  // Read once into a local variable, because the handler and the normal path both clear `child`.
  const pid_t pid = child;
  if (pid > 0) {
    kill(pid, SIGKILL);
    // Reaps the killed gnuplot and retries on EINTR, so no zombie outlives the cleanup.
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    child = 0;
  }
  if (!live) return;
  // Only registered names are removed here, because walking the directory (RemoveEveryFile) needs
  // opendir, which a signal handler cannot call.
  for (int i = 0; i < name_count; ++i) unlinkat(folder_fd, names[i], 0);
  rmdir(folder_path);
  // Cleared last, so a second call after the folder is gone returns early.
  live = 0;
}

// Removes every file in the folder, registered or not (a file the script
// wrote under another name).
void RemoveEveryFile() {
  // Uses a duplicate because closedir closes its descriptor, and folder_fd must stay open for
  // unlinkat and for the later cleanup.
  const int fd = dup(folder_fd);
  DIR* folder = fd < 0 ? nullptr : fdopendir(fd);
  if (folder == nullptr) {
    if (fd >= 0) close(fd);
    return;
  }
  while (const dirent* entry = readdir(folder))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      unlinkat(folder_fd, entry->d_name, 0);
  closedir(folder);
}

bool IsPlainName(const char* name) {
  const std::size_t size = std::strlen(name);
  // A leading '.' is refused, which also rules out "." and "..". For example, "plot.png" passes,
  // while ".x" and "a/b" fail.
  if (size == 0 || size >= kNameSize || name[0] == '.') return false;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = name[i];
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
    if (!plain) return false;
  }
  return true;
}

// The folder's file `name` for a message.
std::string Shown(const char* name) {
  return support::stations::Visible(std::string(folder_path) + "/" + name, std::string::npos);
}

// The first line of gnuplot's messages that holds more than blanks, shown.
std::string FirstMessage() {
  std::string text, line;
  const int fd = openat(folder_fd, kMessages, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return "";
  char buffer[4096];
  // The 64 KiB cap bounds what is kept, give or take one 4096-byte read.
  while (text.size() < 65536) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    line = text.substr(start, end - start);
    if (line.find_first_not_of(" \t\r") != std::string::npos)
      return support::stations::Visible(line, kMessageLength);
    start = end + 1;
  }
  return "";
}

// Whether `bytes` hold the whole of a picture named `name`.
bool IsWholePicture(const std::string& name, const std::string& bytes) {
  const auto ends_in = [&name](const char* suffix) {
    const std::size_t size = std::strlen(suffix);
    return name.size() >= size && name.compare(name.size() - size, size, suffix) == 0;
  };
  // A PNG ends in its IEND chunk: its length, "IEND" and its checksum.
  if (ends_in(".png")) return bytes.size() > 12 && bytes.compare(bytes.size() - 8, 4, "IEND") == 0;
  if (ends_in(".svg")) return bytes.find("</svg>") != std::string::npos;
  // Any other extension is taken as complete.
  return true;
}

}  // namespace

std::string GnuplotText(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    // For example, it's<newline>ok becomes 'it''s'."\n".'ok'.
    if (c == '\n')
      quoted += "'.\"\\n\".'";
    else if (u < 0x20 || u == 0x7f)
      quoted += '?';
    else if (c == '\'')
      quoted += "''";
    else
      quoted += c;
  }
  return quoted + "'";
}

bool GnuplotFolder::Create(const char* program) {
  // `live` is file-scope, so any second GnuplotFolder in the process is refused here.
  if (live) return Fail("a folder for gnuplot is already in use");
  const std::string folder = support::TemporaryFolder();
  const std::string pattern = folder + "/" + program + "-XXXXXX";
  const std::string shown = support::stations::Visible(folder, std::string::npos);
  // folder_path has room for PATH_MAX bytes plus the NUL.
  if (pattern.size() > PATH_MAX)
    return Fail("%s: cannot create a temporary folder: %s", shown.c_str(),
                std::strerror(ENAMETOOLONG));
  // Signals are held from before mkdtemp until the layer is active. A signal arriving in between
  // is therefore delivered only once the cleanup knows the folder.
  SignalsHeld held;
  std::memcpy(folder_path, pattern.c_str(), pattern.size() + 1);
  if (mkdtemp(folder_path) == nullptr)
    return Fail("%s: cannot create a temporary folder: %s", shown.c_str(), std::strerror(errno));
  folder_fd = open(folder_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) {
    const int error = errno;
    // Removes the empty folder, so a failure leaves nothing behind.
    rmdir(folder_path);
    return Fail("%s: cannot open: %s",
                support::stations::Visible(folder_path, std::string::npos).c_str(),
                std::strerror(error));
  }
  name_count = 0;
  live = 1;
  created_ = true;
  support::ActivateCleanup(CleanupLayer::kChild, EndGnuplotAndRemoveFolder);
  return true;
}

bool GnuplotFolder::Register(const char* name) {
  if (!IsPlainName(name))
    return Fail("\"%s\" is no name for a file of gnuplot's",
                support::stations::Visible(name, std::string::npos).c_str());
  for (int i = 0; i < name_count; ++i)
    if (std::strcmp(names[i], name) == 0) return true;
  if (name_count == kMostNames) return Fail("too many files for gnuplot");
  SignalsHeld held;
  std::strcpy(names[name_count], name);
  name_count = name_count + 1;
  return true;
}

bool GnuplotFolder::Write(const char* name, const std::string& text) {
  if (!Register(name)) return false;
  const int fd =
      openat(folder_fd, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Fail("%s: cannot create: %s", Shown(name).c_str(), std::strerror(errno));
  std::size_t done = 0;
  int error = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 counts as EIO, so the loop cannot spin.
      error = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // A close error is reported only when no write error came first.
  if (close(fd) != 0 && error == 0) error = errno;
  if (error != 0) return Fail("%s: cannot write: %s", Shown(name).c_str(), std::strerror(error));
  return true;
}

bool GnuplotFolder::Run(const char* script, const std::string& what) {
  // Registered before the spawn, so a signal during the run also removes gnuplot's messages.
  if (!Register(kMessages)) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addfchdir_np(&actions, folder_fd);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, kMessages, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  std::string script_name = script;
  char gnuplot[] = "gnuplot", defaults[] = "-d";
  // The script name is copied because argv needs non-const char pointers.
  char* argv[] = {gnuplot, defaults, &script_name[0], nullptr};
  pid_t pid = 0;
  int spawned;
  {
    // gnuplot is known to the handlers from the moment it exists; it
    // starts with the signal mask the program had.
    SignalsHeld held;
    // old() is the mask from before SignalsHeld blocked signals, so gnuplot does not start with
    // the cleanup signals blocked.
    posix_spawnattr_setsigmask(&attributes, &held.old());
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    spawned = posix_spawnp(&pid, "gnuplot", &actions, &attributes, argv, environ);
    // Set inside the held block, so no handler can run between the spawn and `child` knowing the
    // pid.
    if (spawned == 0) child = pid;
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0)
    return Fail("%s: cannot run gnuplot (Debian package gnuplot-nox): %s", what.c_str(),
                std::strerror(spawned));
  // gnuplot is waited for but left a zombie, whose pid no other process
  // can take, until the handlers have forgotten it.
  siginfo_t ended;
  int waited;
  // WNOWAIT waits for the exit without reaping. The pid stays a zombie, so a kill from the handler
  // cannot reach some other process.
  while ((waited = waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT)) < 0 &&
         errno == EINTR) {
  }
  int error = errno, status = 0;
  {
    SignalsHeld held;
    // Cleared before the reap and under held signals, so the handler never waits for a pid that is
    // already reaped.
    child = 0;
    if (waited == 0 && waitpid(pid, &status, 0) < 0) {
      waited = -1;
      error = errno;
    }
  }
  if (waited < 0) return Fail("%s: gnuplot: %s", what.c_str(), std::strerror(error));
  // Only exit status 0 counts as success. A signal or any other exit code falls through to the
  // message.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  std::string message = FirstMessage();
  // The signal text is used only when messages.txt held no line.
  if (message.empty() && WIFSIGNALED(status))
    message = "ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
              strsignal(WTERMSIG(status)) + ")";
  return Fail("%s: gnuplot failed: %s", what.c_str(),
              message.empty() ? "no message" : message.c_str());
}

bool GnuplotFolder::ReadPicture(const char* name, std::string& bytes, const std::string& what) {
  bytes.clear();
  const int fd = openat(folder_fd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  // A missing file gets its own message, because it means gnuplot drew nothing.
  if (fd < 0 && errno == ENOENT) return Fail("%s: gnuplot wrote no picture", what.c_str());
  if (fd < 0)
    return Fail("%s: cannot read %s: %s", what.c_str(), Shown(name).c_str(), std::strerror(errno));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      close(fd);
      return Fail("%s: cannot read %s: %s", what.c_str(), Shown(name).c_str(),
                  std::strerror(error));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  if (bytes.empty()) return Fail("%s: gnuplot wrote an empty picture", what.c_str());
  if (!IsWholePicture(name, bytes))
    return Fail("%s: gnuplot wrote an incomplete picture", what.c_str());
  return true;
}

void GnuplotFolder::Clear() {
  if (!created_) return;
  // The names stay registered, so the next drawing reuses their slots.
  for (int i = 0; i < name_count; ++i) unlinkat(folder_fd, names[i], 0);
}

void GnuplotFolder::Remove() {
  if (!created_) return;
  // Cleared first, so the destructor does nothing after an explicit Remove.
  created_ = false;
  {
    SignalsHeld held;
    // Unregistered files go first, so the rmdir in EndGnuplotAndRemoveFolder finds the folder
    // empty.
    RemoveEveryFile();
    EndGnuplotAndRemoveFolder();
    support::DeactivateCleanup(CleanupLayer::kChild);
  }
  // Closed only after the layer is deactivated, because the handler uses folder_fd.
  close(folder_fd);
  folder_fd = -1;
}

}  // namespace plotting
