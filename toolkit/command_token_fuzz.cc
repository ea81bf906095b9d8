// Fuzz target: command_tokens against a byte-by-byte reading of the quoting rules.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "toolkit/path.h"

namespace {

// Every token, read one byte at a time: spaces separate tokens, a token that starts with a
// double quote is quoted up to the next double quote, after which it runs to the next space.
std::vector<TextStr> defined_tokens(const TextStr& line) {
  std::vector<TextStr> tokens;
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && line[i] == ' ') {
      ++i;
    }
    if (i == line.size()) {
      return tokens;
    }
    TextStr token;
    if (line[i] == '"') {
      for (++i; i < line.size() && line[i] != '"'; ++i) {
        token += line[i];
      }
      if (i < line.size()) {
        ++i;  // the closing quote
      }
    }
    for (; i < line.size() && line[i] != ' '; ++i) {
      token += line[i];
    }
    tokens.push_back(token);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TextStr line(reinterpret_cast<const char*>(data), size);
  if (command_tokens(line) != defined_tokens(line)) {
    std::abort();
  }
  return 0;
}
