// Fuzz target: every command's command-line reader on any words (the input
// split at line ends into argv), checking what it returns: a status of 0,
// 1, 2 or -1, and for -1 only options of the table, a value exactly where
// the option takes one, and none given twice but those that gather.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/options.hpp"

namespace {

// A table like quorvane-fit's and quorvane-import's: letters, long names
// sharing prefixes, options with and without values, one that gathers.
const support::OptionSpec kSpecs[] = {{'s', "--site", 0, "six numbers", false},
                                      {'t', "--stations", 0, "a file", false},
                                      {300, "--stations-out", 0, "a file", false},
                                      {'m', "--missing", 0, "a text", true},
                                      {'o', "--output", 'o', "a file", false},
                                      {'q', "--quiet", 'q', nullptr, false},
                                      {'j', nullptr, 'j', "a number", false},
                                      {301, "--keep-suspect", 0, nullptr, false}};
constexpr int kSpecCount = sizeof kSpecs / sizeof kSpecs[0];

const support::OptionSpec* SpecOf(int code) {
  for (const support::OptionSpec& spec : kSpecs)
    if (spec.code == code) return &spec;
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool named = (support::SetProgramName("options_fuzz"), true);
  (void)named;
  std::vector<std::string> words = {"options_fuzz"};
  std::string word;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\n') {
      words.push_back(word);
      word.clear();
    } else if (c != '\0') {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  support::CommandLine line;
  const int status = support::ReadCommandLine(static_cast<int>(words.size()), argv.data(),
                                              "usage: options_fuzz\n", kSpecs, kSpecCount, line);
  if (status != -1 && status != 0 && status != 1 && status != 2) std::abort();
  if (status != -1) return 0;
  std::map<int, int> seen;
  for (const support::GivenOption& given : line.options) {
    const support::OptionSpec* spec = SpecOf(given.code);
    if (spec == nullptr) std::abort();                        // no such option
    if (spec->value == nullptr && !given.value.empty()) std::abort();  // a flag with a value
    if (spec->value != nullptr && given.value.empty()) std::abort();   // a value missing
    if (++seen[given.code] > 1 && !spec->gathers) std::abort();        // given twice
  }
  if (line.options.size() + line.operands.size() > words.size()) std::abort();
  return 0;
}
