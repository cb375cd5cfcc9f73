// The programs and the template of a batch.
#include "model/template_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "model/grid_check.hpp"
#include "support/files.hpp"
#include "support/number_text.hpp"

namespace model::run_template {
namespace {

using support::Fail;

// The template as a stream, or null after a message; refuses anything but
// a regular file (a FIFO would block, a device never end).
std::FILE* OpenTemplate(const std::string& path, const std::string& shown) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    Fail("%s: cannot open: %s", shown.c_str(), std::strerror(errno));
    return nullptr;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    Fail("%s: cannot read: %s", shown.c_str(), std::strerror(errno));
    close(fd);
    return nullptr;
  }
  if (!S_ISREG(info.st_mode)) {
    Fail("%s: cannot read: %s", shown.c_str(),
         S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file");
    close(fd);
    return nullptr;
  }
  std::FILE* inp = fdopen(fd, "r");
  if (inp == nullptr) {
    Fail("%s: cannot read: %s", shown.c_str(), std::strerror(errno));
    close(fd);
  }
  return inp;
}

}  // namespace

bool ReadTemplate(const char* command, const std::string& path, const Programs& programs,
                  model::Parameters& P) {
  const std::string shown = support::stations::Visible(path, std::string::npos);
  std::FILE* inp = OpenTemplate(path, shown);
  if (inp == nullptr) return false;
  const bool read = model::ReadParametersFrom(inp, shown.c_str(), P);
  std::fclose(inp);
  if (!read) return false;
  // A program's grid message, "input.txt: beta grid (...)", is told as that
  // program would tell it in a folder of the batch.
  struct Check {
    bool runs;
    const char* program;
    bool use_N, use_SD;
  };
  const Check checks[] = {{programs.cover2sd, "cover2sd", true, false},
                          {programs.sd2cover, "sd2cover", false, true}};
  for (const Check& check : checks) {
    if (!check.runs) continue;
    const std::string prefix = std::string(command) + ": " + shown + ": " + check.program;
    support::SetProgramName(prefix.c_str());
    const bool ok = model::CheckGrids(P, check.use_N, check.use_SD);
    support::SetProgramName(command);
    if (!ok) return false;
  }
  return true;
}

std::string RunInput(const support::stations::Station& station, model::calendar::Date date,
                     const model::Parameters& P) {
  std::string text;
  for (const std::string& field : station.text) text += field + "\n";
  text += std::to_string(date.day) + "\n" + std::to_string(date.month) + "\n";
  for (int i = kFirstTemplatePosition; i < model::kParameterCount; ++i) {
    support::NumberText number;
    text += support::ShortestText(model::ParameterAt(P, i), number);
    text += "\n";
  }
  return text;
}

}  // namespace model::run_template
