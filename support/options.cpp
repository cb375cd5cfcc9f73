// The command line of every quorvane-* command, read one way.
//
// getopt_long reads it in the order given ('-' at the start of its letters:
// an operand comes back as code 1 where it stands, with no reordering, so
// that the word being read is always argv[optind] as it was before the
// call), and quietly (':' after it, opterr 0): the messages are ours.
#include "support/options.hpp"

#include <getopt.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "support/console.hpp"
#include "support/files.hpp"
#include "support/station_list.hpp"

// CMake defines the version (support/CMakeLists.txt); a build of these
// sources without it (the R package copies them, and prints no version)
// says so.
#ifndef QUORVANE_VERSION
#define QUORVANE_VERSION "(version unknown)"
#endif

namespace support {
namespace {

// The codes of the options every command takes; a command's own are letters
// or numbers of 256 and up.
constexpr int kHelp = -2;
constexpr int kVersion = -3;
// getopt_long gives a long option back as kLongBase + its index in the table.
constexpr int kLongBase = 256;

// The long name of `word` ("--name=value" -> "--name").
std::string LongName(const std::string& word) { return word.substr(0, word.find('=')); }

// The long options whose name starts with `prefix` (dashes included).
std::vector<std::string> NamesStartingWith(const std::vector<OptionSpec>& all,
                                           const std::string& prefix) {
  std::vector<std::string> names;
  for (const OptionSpec& spec : all)
    if (spec.name != nullptr && std::strncmp(spec.name, prefix.c_str(), prefix.size()) == 0)
      names.push_back(spec.name);
  return names;
}

// "--a, --b or --c".
std::string Alternatives(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  return text;
}

int IndexOfLetter(const std::vector<OptionSpec>& all, int letter) {
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i].letter != 0 && all[i].letter == letter) return static_cast<int>(i);
  return -1;
}

// The message of a word getopt_long did not take ('?'): `word` is the word
// being read, `optopt` what getopt_long left there.
int RefuseWord(const std::vector<OptionSpec>& all, const std::string& word, int code) {
  if (code >= kLongBase)  // a long option that takes no value, given one
    return WrongCommandLine("%s takes no value",
                            all[static_cast<std::size_t>(code - kLongBase)].name);
  if (code == 0 && word.compare(0, 2, "--") == 0) {
    const std::string name = LongName(word);
    const std::vector<std::string> names = NamesStartingWith(all, name);
    if (names.size() > 1)
      return WrongCommandLine("option %s is ambiguous: %s",
                              support::stations::Visible(name).c_str(),
                              Alternatives(names).c_str());
    return WrongCommandLine("unknown option %s", support::stations::Visible(name).c_str());
  }
  return WrongCommandLine("unknown option %s", support::stations::Visible(word).c_str());
}

// Prints --help or --version; 0, or 1 after a message when standard output
// cannot take it.
int PrintAndEnd(const std::string& text) {
  errno = 0;
  if (!WriteStream(Stream::kOutput, text.c_str()))
    return Fail("standard output: cannot write: %s", std::strerror(errno ? errno : EIO)), 1;
  return 0;
}

}  // namespace

const char* Version() { return QUORVANE_VERSION; }

int WrongCommandLine(const char* format, ...) {
  char message[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  Fail("%s", message);
  WriteStream(Stream::kError, (std::string("Try '") + ProgramName() + " --help'.\n").c_str());
  return 2;
}

int ReadCommandLine(int argc, char** argv, const char* usage, const OptionSpec* specs, int count,
                    CommandLine& line) {
  std::vector<OptionSpec> all;
  if (count > 0) all.assign(specs, specs + count);
  all.push_back({kHelp, "--help", 'h', nullptr, false});
  all.push_back({kVersion, "--version", 0, nullptr, false});
  std::string letters = "-:";
  std::vector<option> longs;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].letter != 0) {
      letters += all[i].letter;
      if (all[i].value != nullptr) letters += ':';
    }
    if (all[i].name != nullptr)
      longs.push_back({all[i].name + 2, all[i].value != nullptr ? required_argument : no_argument,
                       nullptr, kLongBase + static_cast<int>(i)});
  }
  longs.push_back({nullptr, 0, nullptr, 0});

  line = CommandLine();
  std::vector<bool> given(all.size(), false);
  optind = 0;  // a full restart, for a second command line in one process
  opterr = 0;
  for (;;) {
    const int at = optind == 0 ? 1 : optind;  // the word being read
    const int c = getopt_long(argc, argv, letters.c_str(), longs.data(), nullptr);
    if (c == -1) break;
    if (c == 1) {
      line.operands.push_back(optarg);
      continue;
    }
    if (c == '?') return RefuseWord(all, at < argc ? argv[at] : "", optopt);
    const bool missing = c == ':';
    const int key = missing ? optopt : c;
    const int index = key >= kLongBase ? key - kLongBase : IndexOfLetter(all, key);
    if (index < 0) return RefuseWord(all, at < argc ? argv[at] : "", optopt);
    const OptionSpec& spec = all[static_cast<std::size_t>(index)];
    const std::string name =
        key >= kLongBase ? std::string(spec.name) : std::string("-") + static_cast<char>(key);
    const std::string value = !missing && optarg != nullptr ? optarg : "";
    if (spec.value != nullptr && value.empty())
      return WrongCommandLine("%s needs %s", name.c_str(), spec.value);
    if (spec.code == kHelp) return PrintAndEnd(usage);
    if (spec.code == kVersion)
      return PrintAndEnd(std::string(ProgramName()) + " " + Version() + "\n");
    if (given[static_cast<std::size_t>(index)] && !spec.gathers)
      return WrongCommandLine("%s is given twice", name.c_str());
    given[static_cast<std::size_t>(index)] = true;
    line.options.push_back({spec.code, name, value});
  }
  for (; optind < argc; ++optind) line.operands.push_back(argv[optind]);
  return -1;
}

bool ParseProgramsOption(const std::string& text, Programs& programs) {
  if (text == "cover2sd") {
    programs = {true, false};
  } else if (text == "sd2cover") {
    programs = {false, true};
  } else if (text == "both") {
    programs = {true, true};
  } else {
    return Fail("--programs: \"%s\" is none of cover2sd, sd2cover, both",
                stations::Visible(text).c_str());
  }
  return true;
}

}  // namespace support
