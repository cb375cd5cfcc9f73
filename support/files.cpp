// Messages, and output files that replace their earlier versions whole.
//
// Every output is written under a temporary name beside its final name,
// created new, and renamed over the final name only when the whole run has
// succeeded.  A failed run removes its temporary files; so does a run ended
// by SIGINT, SIGTERM, SIGHUP or SIGXFSZ, which then ends by that signal.
// Only SIGKILL or a power cut can leave a temporary file, whose name says
// what it is; a final name always holds a complete file of one run.
#include "support/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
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

extern "C" void RemoveTempFilesAndDie(int signal_number) {
  for (int i = 0; i < kMaxStagedOutputs; ++i)
    if (temp_live[i]) unlink(temp_paths[i]);
  std::signal(signal_number, SIG_DFL);
  raise(signal_number);  // delivered, with its default action, on return
}

}  // namespace

// Signals that were ignored when the program started stay ignored.
void InstallCleanupHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = RemoveTempFilesAndDie;
  action.sa_mask = CleanupSignalSet();
  for (int s : kCleanupSignals) {
    struct sigaction old;
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
      sigaction(s, &action, nullptr);
  }
}

namespace {

mode_t DefaultMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// What may stand at a final name: nothing, a regular file the user may
// write (whose permission bits the new file keeps), or another kind of file
// (a link, a FIFO), which is replaced and never opened.  A folder is refused.
bool CheckFinalName(const char* name, mode_t& mode) {
  mode = DefaultMode();
  struct stat info;
  if (lstat(name, &info) != 0) {
    if (errno == ENOENT) return true;
    return Fail("%s: cannot open for writing: %s", name, std::strerror(errno));
  }
  if (S_ISDIR(info.st_mode))
    return Fail("%s: cannot open for writing: %s", name, std::strerror(EISDIR));
  if (!S_ISREG(info.st_mode)) return true;
  if (faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) != 0)
    return Fail("%s: cannot open for writing: %s", name, std::strerror(errno));
  mode = info.st_mode & 07777;
  return true;
}

// The folder that holds `path`'s last name.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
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

bool CreateTemp(Output& output, int slot, mode_t mode) {
  char* path = temp_paths[slot];
  const std::string pattern = TempPattern(output.name);
  if (pattern.size() >= kPathSize)
    return Fail("%s: cannot open for writing: %s", output.name, std::strerror(ENAMETOOLONG));
  std::memcpy(path, pattern.c_str(), pattern.size() + 1);
  int fd;
  {
    SignalsHeld held;
    fd = mkstemps(path, kTempSuffixLength);
    if (fd >= 0) temp_live[slot] = 1;
  }
  if (fd < 0) return Fail("%s: cannot open for writing: %s", output.name, std::strerror(errno));
  output.slot = slot;
  if (fchmod(fd, mode) != 0 || (output.file = fdopen(fd, "w")) == nullptr) {
    const int error = errno;
    close(fd);
    return Fail("%s: cannot open for writing: %s", output.name, std::strerror(error));
  }
  // Tables run to megabytes: hand them to the system in large pieces.
  std::setvbuf(output.file, nullptr, _IOFBF, kOutputBufferSize);
  return true;
}

void RemoveTemp(Output& output) {
  if (output.slot < 0) return;
  SignalsHeld held;
  unlink(temp_paths[output.slot]);
  temp_live[output.slot] = 0;
  output.slot = -1;
}

}  // namespace

sigset_t CleanupSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kCleanupSignals) sigaddset(&set, s);
  return set;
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
  mode_t modes[kMaxStagedOutputs];
  for (int i = 0; i < count; ++i) {
    outputs[i].file = nullptr;
    outputs[i].slot = -1;
    if (!CheckFinalName(outputs[i].name, modes[i])) return false;
  }
  InstallCleanupHandlers();
  for (int i = 0; i < count; ++i) {
    if (!CreateTemp(outputs[i], i, modes[i])) {
      DiscardOutputs(outputs, count);
      return false;
    }
  }
  return true;
}

const char* TempName(const Output& output) { return temp_paths[output.slot]; }

bool CheckOutput(const Output& output) {
  if (!std::ferror(output.file)) return true;
  return Fail("%s: cannot write: %s", output.name, std::strerror(errno));
}

bool CloseOutput(Output& output) {
  if (output.file == nullptr) return true;
  // A full disk or a file-size limit may only show when the buffer is
  // flushed; the data reach the disk before the file gets its final name.
  errno = 0;
  bool failed = std::fflush(output.file) != 0 || std::ferror(output.file) != 0;
  int error = errno;
  if (!failed && fsync(fileno(output.file)) != 0) failed = true, error = errno;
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
  // All or, should a rename fail, as many as went through: a signal waits
  // until the renames are done.
  SignalsHeld held;
  for (int i = 0; i < count; ++i) {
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

}  // namespace

bool DistinctFiles(const std::vector<RunFile>& files) {
  std::vector<Identity> ids;
  for (const RunFile& f : files)
    ids.push_back(IsNamedFile(f.path) ? IdentityOf(f.path) : Identity());
  for (std::size_t o = 0; o < files.size(); ++o) {
    if (!files[o].output()) continue;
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
  }
}

}  // namespace support
