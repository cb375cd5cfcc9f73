#include "support/staged_folder.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "support/files.hpp"

namespace support {
namespace {

constexpr std::size_t kPathSize = PATH_MAX + 1;

// What the signal handler reads of each open folder, each part complete
// before `live` says the slot is in use; `files` is raised before a staged
// file is created.
struct Slot {
  char stage[kPathSize];  // the private folder
  char dir[kPathSize];    // the folder, for rmdir where Open made it
  int stage_fd;
  volatile sig_atomic_t files;
  volatile sig_atomic_t made;
  volatile sig_atomic_t live;
};
Slot slots[kMostStagedFolders];
struct sigaction previous[kCleanupSignalCount];
volatile sig_atomic_t installed[kCleanupSignalCount];

// The staged name of file i ("17"), and its earlier version's ("b17"):
// decimal digits, safe in a signal handler.
void StagedName(long i, bool kept, char (&name)[24]) {
  char digits[20];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + i % 10);
    i /= 10;
  } while (i > 0);
  int at = 0;
  if (kept) name[at++] = 'b';
  while (count > 0) name[at++] = digits[--count];
  name[at] = '\0';
}

// Removes the slot's files, its private folder and the folder where Open
// made it (when empty); safe in a signal handler.
void RemoveSlot(Slot& slot) {
  if (!slot.live) return;
  char name[24];
  for (long i = 0; i < slot.files; ++i) {
    StagedName(i, false, name);
    unlinkat(slot.stage_fd, name, 0);
    StagedName(i, true, name);
    unlinkat(slot.stage_fd, name, 0);
  }
  rmdir(slot.stage);
  if (slot.made) rmdir(slot.dir);
  close(slot.stage_fd);
  slot.live = 0;
}

// On a cleanup signal: every open folder's staged files go, then the
// signal is passed on to the handler before this one, where it arrives on
// return.
extern "C" void RemoveStagedAndPassOn(int signal_number) {
  const int saved = errno;
  for (Slot& slot : slots) RemoveSlot(slot);
  for (int i = 0; i < kCleanupSignalCount; ++i)
    if (kCleanupSignals[i] == signal_number && installed[i]) {
      sigaction(signal_number, &previous[i], nullptr);
      installed[i] = 0;
    }
  raise(signal_number);
  errno = saved;
}

// The staged outputs' handlers first, then these on top of them; a signal
// ignored from the start stays ignored.  With the signals held.
void InstallHandlers() {
  InstallCleanupHandlers();
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = RemoveStagedAndPassOn;
  action.sa_mask = CleanupSignalSet();
  for (int i = 0; i < kCleanupSignalCount; ++i) {
    if (installed[i]) continue;
    if (sigaction(kCleanupSignals[i], nullptr, &previous[i]) != 0 ||
        previous[i].sa_handler == SIG_IGN)
      continue;
    installed[i] = sigaction(kCleanupSignals[i], &action, nullptr) == 0;
  }
}

// When no folder is open, the handlers before these come back (where these
// are still the ones installed).  With the signals held.
void RestoreHandlers() {
  for (const Slot& slot : slots)
    if (slot.live) return;
  for (int i = 0; i < kCleanupSignalCount; ++i) {
    if (!installed[i]) continue;
    struct sigaction current;
    if (sigaction(kCleanupSignals[i], nullptr, &current) == 0 &&
        current.sa_handler == RemoveStagedAndPassOn) {
      sigaction(kCleanupSignals[i], &previous[i], nullptr);
      installed[i] = 0;
    }
  }
}

mode_t DefaultMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool StagedFolder::Open(const std::string& dir, const char* program) {
  Discard();
  const char* shown = dir.c_str();
  bool made = false;
  if (mkdir(shown, 0777) == 0)
    made = true;
  else if (errno != EEXIST)
    return Fail("%s: cannot make the folder: %s", shown, std::strerror(errno));
  struct stat info;
  if (stat(shown, &info) != 0 || !S_ISDIR(info.st_mode)) return Fail("%s: is no folder", shown);
  const std::string stage = dir + "/." + program + "-XXXXXX";
  SignalsHeld held;
  int slot = 0;
  while (slot < kMostStagedFolders && slots[slot].live) ++slot;
  const auto fail = [&](const char* format, int error) {
    if (made) rmdir(shown);
    return Fail(format, shown, std::strerror(error));
  };
  if (slot == kMostStagedFolders) {
    if (made) rmdir(shown);
    return Fail("too many staged folders");
  }
  if (stage.size() >= kPathSize || dir.size() >= kPathSize)
    return fail("%s: cannot write into the folder: %s", ENAMETOOLONG);
  Slot& s = slots[slot];
  std::memcpy(s.stage, stage.c_str(), stage.size() + 1);
  std::memcpy(s.dir, dir.c_str(), dir.size() + 1);
  if (mkdtemp(s.stage) == nullptr) return fail("%s: cannot write into the folder: %s", errno);
  s.stage_fd = open(s.stage, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (s.stage_fd < 0) {
    const int error = errno;
    rmdir(s.stage);
    return fail("%s: cannot write into the folder: %s", error);
  }
  s.files = 0;
  s.made = made;
  InstallHandlers();
  s.live = 1;
  slot_ = slot;
  dir_ = dir;
  device_ = info.st_dev;
  inode_ = info.st_ino;
  names_.clear();
  kept_.clear();
  installed_ = 0;
  finished_ = false;
  return true;
}

bool StagedFolder::Add(const std::string& name, const std::string& bytes) {
  const std::string final_name = dir_ + "/" + name;
  const char* shown = final_name.c_str();
  if (slot_ < 0) return Fail("%s: cannot open for writing: %s", shown, std::strerror(EBADF));
  for (const std::string& added : names_)
    if (added == name) return Fail("%s: cannot open for writing: %s", shown, std::strerror(EEXIST));
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    return Fail("%s: cannot open for writing: %s", shown, std::strerror(EINVAL));
  // What may stand at the final name: nothing, a regular file the user may
  // write (whose permission bits the new one keeps), or another kind of
  // file (a link), which is replaced and never opened.  A folder is refused.
  mode_t mode = DefaultMode();
  struct stat info;
  if (lstat(shown, &info) == 0) {
    if (S_ISDIR(info.st_mode))
      return Fail("%s: cannot open for writing: %s", shown, std::strerror(EISDIR));
    if (S_ISREG(info.st_mode)) {
      if (faccessat(AT_FDCWD, shown, W_OK, AT_EACCESS) != 0)
        return Fail("%s: cannot open for writing: %s", shown, std::strerror(errno));
      mode = info.st_mode & 07777;
    }
  } else if (errno != ENOENT) {
    return Fail("%s: cannot open for writing: %s", shown, std::strerror(errno));
  }
  const long max_name = pathconf(dir_.c_str(), _PC_NAME_MAX);
  if (max_name > 0 && static_cast<long>(name.size()) > max_name)
    return Fail("%s: cannot open for writing: %s", shown, std::strerror(ENAMETOOLONG));
  Slot& slot = slots[slot_];
  char staged[24];
  StagedName(static_cast<long>(names_.size()), false, staged);
  slot.files = static_cast<sig_atomic_t>(names_.size() + 1);
  const int fd =
      openat(slot.stage_fd, staged, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return Fail("%s: cannot open for writing: %s", shown, std::strerror(errno));
  names_.push_back(name);
  kept_.push_back(false);
  int error = fchmod(fd, mode) != 0 ? errno : 0;
  for (std::size_t done = 0; error == 0 && done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    unlinkat(slot.stage_fd, staged, 0);
    return Fail("%s: cannot write: %s", shown, std::strerror(error));
  }
  return true;
}

bool StagedFolder::Install() {
  if (slot_ < 0) return false;
  const Slot& slot = slots[slot_];
  for (std::size_t i = 0; i < names_.size(); ++i) {
    const std::string final_name = dir_ + "/" + names_[i];
    char staged[24], kept[24];
    StagedName(static_cast<long>(i), false, staged);
    StagedName(static_cast<long>(i), true, kept);
    // The earlier version, kept aside: a second link to it (the name keeps
    // it meanwhile), or where the file system has no links, the name moved.
    struct stat info;
    if (lstat(final_name.c_str(), &info) == 0) {
      kept_[i] = linkat(AT_FDCWD, final_name.c_str(), slot.stage_fd, kept, 0) == 0 ||
                 renameat(AT_FDCWD, final_name.c_str(), slot.stage_fd, kept) == 0;
      if (!kept_[i]) {
        const int error = errno;
        Restore();
        return Fail("%s: cannot replace: %s", final_name.c_str(), std::strerror(error));
      }
    }
    if (renameat(slot.stage_fd, staged, AT_FDCWD, final_name.c_str()) != 0) {
      const int error = errno;
      installed_ = static_cast<int>(i) + 1;  // its earlier version, if moved, comes back too
      Restore();
      return Fail("%s: cannot replace: %s", final_name.c_str(), std::strerror(error));
    }
    installed_ = static_cast<int>(i) + 1;
  }
  return true;
}

void StagedFolder::Restore() {
  if (slot_ < 0) return;
  const Slot& slot = slots[slot_];
  for (int i = installed_; i-- > 0;) {
    const std::string final_name = dir_ + "/" + names_[static_cast<std::size_t>(i)];
    char kept[24];
    StagedName(i, true, kept);
    if (kept_[static_cast<std::size_t>(i)])
      renameat(slot.stage_fd, kept, AT_FDCWD, final_name.c_str());
    else
      unlinkat(AT_FDCWD, final_name.c_str(), 0);
  }
  installed_ = 0;
}

void StagedFolder::Finish() {
  if (slot_ < 0) return;
  finished_ = true;
  Discard();
}

void StagedFolder::Discard() {
  if (slot_ < 0) return;
  SignalsHeld held;
  Slot& slot = slots[slot_];
  if (!finished_) Restore();
  // A folder with the run's files in it stays.
  if (finished_) slot.made = 0;
  RemoveSlot(slot);
  RestoreHandlers();
  slot_ = -1;
}

bool StagedFolder::Is(const std::string& path) const {
  struct stat info;
  return slot_ >= 0 && stat(path.c_str(), &info) == 0 && info.st_dev == device_ &&
         info.st_ino == inode_;
}

}  // namespace support
