// Messages, and output files that replace their earlier versions whole.
//
// Every output is written under a temporary name beside its final name,
// created new, and renamed over the final name only when the whole run has
// succeeded.  A failed run removes its temporary files; so does a run ended
// by a cleanup signal (support/signals.hpp), which then ends by that signal.
// Only SIGKILL or a power cut can leave a temporary file, whose name says
// what it is; a final name always holds a complete file of one run.  A
// name that leads to a device, a FIFO or an open stream is never replaced:
// the output is written into it (WrittenInPlace).
#include "support/files.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "support/options.hpp"
#include "support/refusal.hpp"
#include "support/station_list.hpp"

namespace support {
namespace {

const char* program_name = "quorvane";

// The temporary files of the run, for the signal handler: a slot's path is
// complete before the slot is marked live.  Room for any path the system
// accepts and the temporary suffix.
constexpr std::size_t kPathSize = PATH_MAX + 32;
char temp_paths[kMaxStagedOutputs][kPathSize];
volatile std::sig_atomic_t temp_live[kMaxStagedOutputs];

constexpr std::size_t kOutputBufferSize = std::size_t{1} << 16;

// The staged outputs' layer of the cleanup signals: the temporary files go.
void RemoveTempFiles() {
  for (int i = 0; i < kMaxStagedOutputs; ++i)
    if (temp_live[i]) unlink(temp_paths[i]);
}

}  // namespace

void InstallCleanupHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  ActivateCleanup(CleanupLayer::kFiles, RemoveTempFiles);
}

namespace {

mode_t DefaultMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The folder that holds `path`'s last name.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Whether `path`, or a link on its way, lies in /proc, where the names of
// the files a process holds open are (/dev/stdout leads to /proc/self/fd/1).
bool ThroughProc(const std::string& path) {
  std::string at = path;
  for (int hop = 0; hop < 40; ++hop) {  // the system follows no more
    struct statfs system;
    if (statfs(FolderOf(at).c_str(), &system) == 0 && system.f_type == PROC_SUPER_MAGIC)
      return true;
    char target[PATH_MAX];
    const ssize_t size = readlink(at.c_str(), target, sizeof target);
    if (size <= 0 || static_cast<std::size_t>(size) == sizeof target) return false;
    const std::string next(target, static_cast<std::size_t>(size));
    at = next[0] == '/' ? next : FolderOf(at) + "/" + next;
  }
  return false;
}

// The longest file name the folder of `path` takes.
std::size_t FolderNameMax(const std::string& path) {
  const long max = pathconf(FolderOf(path).c_str(), _PC_NAME_MAX);
  return max > 0 ? static_cast<std::size_t>(max) : NAME_MAX;
}

// The temporary name of `name`: "<name>.unfinished-XXXXXX.tmp" in the same
// folder, the name cut short (at a character's start) where the whole
// would pass the folder's name limit or the system's path limit, so that
// every name the file system takes can be an output.
std::string TempPattern(const std::string& name) {
  const std::size_t suffix = std::strlen(kTempSuffixPattern);
  const std::size_t slash = name.find_last_of('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  std::size_t keep = name.size() - start;
  const std::size_t name_max = FolderNameMax(name);
  if (keep + suffix > name_max) keep = name_max > suffix ? name_max - suffix : 0;
  if (start + keep + suffix > PATH_MAX - 1)
    keep = PATH_MAX - 1 > start + suffix ? PATH_MAX - 1 - start - suffix : 0;
  // A UTF-8 character is not split: its continuation bytes are 10xxxxxx.
  while (keep > 0 && keep < name.size() - start &&
         (static_cast<unsigned char>(name[start + keep]) & 0xC0) == 0x80)
    --keep;
  return name.substr(0, start + keep) + kTempSuffixPattern;
}

// The stream of an output, on the descriptor `fd` (closed on failure).
bool OpenStream(Output& output, int fd) {
  if ((output.file = fdopen(fd, "w")) == nullptr) {
    const int error = errno;
    close(fd);
    return Fail("%s: cannot open for writing: %s", output.name, std::strerror(error));
  }
  // Tables run to megabytes: hand them to the system in large pieces.
  std::setvbuf(output.file, nullptr, _IOFBF, kOutputBufferSize);
  return true;
}

// Creates the temporary file `pattern` (ending in kTempSuffixPattern) as
// the output's, in `slot`; 0, or the error.
int CreateTemp(Output& output, int slot, const std::string& pattern, mode_t mode) {
  char* path = temp_paths[slot];
  if (pattern.size() >= kPathSize) return ENAMETOOLONG;
  std::memcpy(path, pattern.c_str(), pattern.size() + 1);
  int fd;
  {
    SignalsHeld held;
    fd = mkstemps(path, kTempSuffixLength);
    if (fd >= 0) temp_live[slot] = 1;
  }
  if (fd < 0) return errno;
  output.slot = slot;
  if (fchmod(fd, mode) != 0 || (output.file = fdopen(fd, "w")) == nullptr) {
    const int error = errno;
    close(fd);
    return error;
  }
  std::setvbuf(output.file, nullptr, _IOFBF, kOutputBufferSize);
  return 0;
}

// Opens output `slot` as `found` says: a temporary file beside it; or what
// the name leads to, written into, or with whole_file, a temporary file in
// the temporary folder besides.
bool OpenOutput(Output& output, int slot, const FinalName& found) {
  int error;
  if (!found.in_place) {
    if ((error = CreateTemp(output, slot, TempPattern(output.name), found.mode)) != 0)
      return Fail("%s: cannot open for writing: %s", output.name, std::strerror(error));
    return true;
  }
  const int fd = OpenInPlace(output.name, found.append);
  if (fd < 0) return Fail("%s: cannot open for writing: %s", output.name, std::strerror(errno));
  if (!output.whole_file) return OpenStream(output, fd);
  output.device = fd;
  const std::string name = output.name, folder = TemporaryFolder();
  if ((error = CreateTemp(output, slot,
                          TempPattern(folder + "/" + name.substr(name.rfind('/') + 1)), 0600)) != 0)
    return Fail("%s: cannot create a temporary file in %s: %s", output.name,
                stations::Visible(folder, std::string::npos).c_str(), std::strerror(error));
  return true;
}

void RemoveTemp(Output& output) {
  if (output.slot < 0) return;
  SignalsHeld held;
  unlink(temp_paths[output.slot]);
  temp_live[output.slot] = 0;
  output.slot = -1;
}

// Copies a whole_file output's temporary file into what its name leads to,
// then closes that and removes the temporary file.
bool CopyIntoPlace(Output& output) {
  int error = 0;
  const int from = open(temp_paths[output.slot], O_RDONLY | O_CLOEXEC);
  if (from < 0) error = errno;
  char buffer[kOutputBufferSize];
  while (error == 0) {
    const ssize_t got = read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error = got < 0 ? errno : 0;
      break;
    }
    for (ssize_t done = 0; error == 0 && done < got;) {
      const ssize_t n = write(output.device, buffer + done, static_cast<std::size_t>(got - done));
      if (n < 0 && errno != EINTR) error = errno;
      if (n == 0) error = EIO;
      if (n > 0) done += n;
    }
  }
  if (from >= 0) close(from);
  if (error == 0) error = SyncIfRegular(output.device);
  if (close(output.device) != 0 && error == 0) error = errno;
  output.device = -1;
  RemoveTemp(output);
  if (error != 0) return Fail("%s: cannot write: %s", output.name, std::strerror(error));
  return true;
}

}  // namespace

std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

bool WrittenInPlace(const char* path, bool& append) {
  append = false;
  struct stat info;
  if (stat(path, &info) != 0 || S_ISDIR(info.st_mode)) return false;
  if (!S_ISREG(info.st_mode)) return true;
  append = ThroughProc(path);
  return append;
}

int OpenInPlace(const char* path, bool append) {
  int fd;
  do {
    fd = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC | (append ? O_APPEND : 0));
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int SyncIfRegular(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0) return errno;
  if (S_ISREG(info.st_mode) && fsync(fd) != 0) return errno;
  return 0;
}

bool CheckFinalName(const char* name, FinalName& found) {
  found = FinalName();
  found.mode = DefaultMode();
  struct stat info;
  if (lstat(name, &info) != 0) {
    if (errno == ENOENT) return true;
    return Fail("%s: cannot open for writing: %s", name, std::strerror(errno));
  }
  if (S_ISDIR(info.st_mode))
    return Fail("%s: cannot open for writing: %s", name, std::strerror(EISDIR));
  found.in_place = WrittenInPlace(name, found.append);
  if (found.in_place || !S_ISREG(info.st_mode)) return true;
  if (faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) != 0)
    return Fail("%s: cannot open for writing: %s", name, std::strerror(errno));
  found.mode = info.st_mode & 07777;
  return true;
}

void SetProgramName(const char* name) { program_name = name; }

const char* ProgramName() { return program_name; }

bool Fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  Refusal message;
  if (size > 0) {
    message.reason.resize(static_cast<std::size_t>(size) + 1);
    std::vsnprintf(&message.reason[0], message.reason.size(), format, args);
    message.reason.pop_back();
  }
  va_end(args);
  return Refuse(message);
}

bool OpenOutputs(Output* outputs, int count) {
  FinalName found[kMaxStagedOutputs];
  for (int i = 0; i < count; ++i) {
    outputs[i].file = nullptr;
    outputs[i].slot = -1;
    outputs[i].device = -1;
    if (!CheckFinalName(outputs[i].name, found[i])) return false;
  }
  InstallCleanupHandlers();
  for (int i = 0; i < count; ++i) {
    if (!OpenOutput(outputs[i], i, found[i])) {
      DiscardOutputs(outputs, count);
      return false;
    }
  }
  return true;
}

const char* TempName(const Output& output) {
  return output.slot >= 0 ? temp_paths[output.slot] : output.name;
}

bool CheckOutput(const Output& output) {
  if (!std::ferror(output.file)) return true;
  return Fail("%s: cannot write: %s", output.name, std::strerror(errno));
}

bool CloseOutput(Output& output) {
  if (output.file == nullptr) return true;
  // A full disk or a file-size limit may only show when the buffer is
  // flushed; the data reach the disk before the file gets its final name
  // (a temporary file that is only copied needs no sync).
  errno = 0;
  bool failed = std::fflush(output.file) != 0 || std::ferror(output.file) != 0;
  int error = errno;
  if (!failed && output.device < 0 && (error = SyncIfRegular(fileno(output.file))) != 0)
    failed = true;
  if (std::fclose(output.file) != 0 && !failed) failed = true, error = errno;
  output.file = nullptr;
  if (failed) return Fail("%s: cannot write: %s", output.name, std::strerror(error ? error : EIO));
  return true;
}

bool CommitOutputs(Output* outputs, int count) {
  for (int i = 0; i < count; ++i)
    if (!CloseOutput(outputs[i])) {
      DiscardOutputs(outputs, count);
      return false;
    }
  // The copies first, while a signal still comes through (a FIFO's reader
  // may be slow): a failed one leaves every staged name as it was.
  for (int i = 0; i < count; ++i)
    if (outputs[i].device >= 0 && !CopyIntoPlace(outputs[i])) {
      DiscardOutputs(outputs, count);
      return false;
    }
  // All or, should a rename fail, as many as went through: a signal waits
  // until the renames are done.
  SignalsHeld held;
  for (int i = 0; i < count; ++i) {
    if (outputs[i].slot < 0) continue;  // written in place
    if (std::rename(TempName(outputs[i]), outputs[i].name) != 0) {
      Fail("%s: cannot replace: %s", outputs[i].name, std::strerror(errno));
      DiscardOutputs(outputs, count);
      return false;
    }
    temp_live[outputs[i].slot] = 0;
    outputs[i].slot = -1;
  }
  return true;
}

namespace {

// What makes a file the same file: its device and inode; for a name where
// nothing is yet, its folder's and the name in it.  `known` is false where
// neither can be found (the run then fails on the file itself).
struct Identity {
  bool known = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;
  bool operator==(const Identity& o) const {
    return known && o.known && device == o.device && inode == o.inode && name == o.name;
  }
};

Identity IdentityOf(const std::string& path) {
  Identity id;
  struct stat info;
  if (stat(path.c_str(), &info) == 0) {
    id.known = true, id.device = info.st_dev, id.inode = info.st_ino;
    return id;
  }
  id.name = path.substr(path.find_last_of('/') + 1);  // all of it without a '/'
  if (id.name.empty() || id.name == "." || id.name == ".." ||
      stat(FolderOf(path).c_str(), &info) != 0)
    return Identity();
  id.known = true, id.device = info.st_dev, id.inode = info.st_ino;
  return id;
}

bool IsNamedFile(const std::string& path) { return !path.empty() && path != "-"; }

// Whether `path` is a device, a FIFO or a socket, after links: an output
// there is written into and replaces nothing.
bool IsSpecialFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

}  // namespace

bool DistinctFiles(const std::vector<RunFile>& files) {
  std::vector<Identity> ids;
  for (const RunFile& f : files)
    ids.push_back(IsNamedFile(f.path) ? IdentityOf(f.path) : Identity());
  for (std::size_t o = 0; o < files.size(); ++o) {
    if (!files[o].output() || IsSpecialFile(files[o].path)) continue;
    // The inputs first, then the outputs named before this one.
    for (int pass = 0; pass < 2; ++pass)
      for (std::size_t i = 0; i < (pass == 0 ? files.size() : o); ++i) {
        const RunFile& other = files[i];
        if (i == o || other.output() != (pass == 1) || !(ids[o] == ids[i])) continue;
        if (!other.output() && other.may_be_replaced) continue;
        WrongCommandLine("%s: is %s %s; give %s another file",
                         support::stations::Visible(files[o].path, std::string::npos).c_str(),
                         other.what.c_str(),
                         support::stations::Visible(other.path, std::string::npos).c_str(),
                         files[o].option.c_str());
        return false;
      }
  }
  return true;
}

void DiscardOutputs(Output* outputs, int count) {
  for (int i = 0; i < count; ++i) {
    if (outputs[i].file != nullptr) std::fclose(outputs[i].file);
    outputs[i].file = nullptr;
    RemoveTemp(outputs[i]);
    if (outputs[i].device >= 0) close(outputs[i].device);
    outputs[i].device = -1;
  }
}

}  // namespace support
