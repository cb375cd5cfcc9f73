// libFuzzer target: the knmi reader of quorvane-import (see import_fuzz.hpp).
#include "fuzz/import_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz_import::Run(records::importer::Format::kKnmi, data, size);
}
