#include "support/staged_folder.hpp"

#include <fcntl.h>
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

// The staged folders' layer of the cleanup signals: every open folder's
// staged files go.
void RemoveStagedFolders() {
  for (Slot& slot : slots) RemoveSlot(slot);
}

// Writes all of `bytes` to `fd`; 0, or the error.
int WriteAll(int fd, const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Writes `bytes` into what `shown` leads to (WrittenInPlace), at once.
bool WriteInPlace(const char* shown, bool append, const std::string& bytes) {
  const int fd = OpenInPlace(shown, append);
  if (fd < 0) return Fail("%s: cannot open for writing: %s", shown, std::strerror(errno));
  int error = WriteAll(fd, bytes);
  if (error == 0) error = SyncIfRegular(fd);
  if (close(fd) != 0 && error == 0) error = errno;
  if (error != 0) return Fail("%s: cannot write: %s", shown, std::strerror(error));
  return true;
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
  ActivateCleanup(CleanupLayer::kFolders, RemoveStagedFolders);
  s.live = 1;
  slot_ = slot;
  dir_ = dir;
  device_ = info.st_dev;
  inode_ = info.st_ino;
  names_.clear();
  kept_.clear();
  in_place_.clear();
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
  FinalName found;
  if (!CheckFinalName(shown, found)) return false;
  if (found.in_place) {
    if (!WriteInPlace(shown, found.append, bytes)) return false;
    names_.push_back(name);
    kept_.push_back(false);
    in_place_.push_back(true);
    return true;
  }
  const long max_name = pathconf(dir_.c_str(), _PC_NAME_MAX);
  if (max_name > 0 && static_cast<long>(name.size()) > max_name)
    return Fail("%s: cannot open for writing: %s", shown, std::strerror(ENAMETOOLONG));
  Slot& slot = slots[slot_];
  char staged[24];
  StagedName(static_cast<long>(names_.size()), false, staged);
  slot.files = static_cast<sig_atomic_t>(names_.size() + 1);
  const int fd = openat(slot.stage_fd, staged, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                        found.mode);
  if (fd < 0) return Fail("%s: cannot open for writing: %s", shown, std::strerror(errno));
  names_.push_back(name);
  kept_.push_back(false);
  in_place_.push_back(false);
  int error = fchmod(fd, found.mode) != 0 ? errno : 0;
  if (error == 0) error = WriteAll(fd, bytes);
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
    if (in_place_[i]) {  // written already
      installed_ = static_cast<int>(i) + 1;
      continue;
    }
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
    if (in_place_[static_cast<std::size_t>(i)]) continue;  // what was written stays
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
  bool any_live = false;
  for (const Slot& other : slots) any_live = any_live || other.live;
  if (!any_live) DeactivateCleanup(CleanupLayer::kFolders);
  slot_ = -1;
}

bool StagedFolder::Is(const std::string& path) const {
  struct stat info;
  return slot_ >= 0 && stat(path.c_str(), &info) == 0 && info.st_dev == device_ &&
         info.st_ino == inode_;
}

}  // namespace support
