// The benchmark's reference for the search alone: a library's multi-literal matcher, built from
// the entries that steps 1 to 3 search for (each line of remline.TAG and delete.TAG, the text
// before "@@" in replace.TAG; a "#forms:" first line left out), without regard to case, then run
// once over the whole source, every occurrence reported. Prints "COMPILE_MS SCAN_MS MATCHES".
// Built only when the benchmark is configured and the library is found; the programs never link
// it.
//
//     bench_reference SOURCE DATABASE-FOLDER TAG

#include <hs.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool read_file(const std::string& path, std::string& contents) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return false;
  }
  contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The search texts of a database: its CR LF lines, up to "@@" where cut is set.
void add_entries(const std::string& text, bool cut, std::vector<std::string>& entries) {
  std::size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    const std::size_t next = end == std::string::npos ? text.size() : end + 2;
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string line = text.substr(start, end - start);
    if (cut) {
      line = line.substr(0, line.find("@@"));
    }
    if (!line.empty() && !(first && line.rfind("#forms:", 0) == 0)) {
      entries.push_back(line);
    }
    first = false;
    start = next;
  }
}

int count_match(unsigned int, unsigned long long, unsigned long long, unsigned int, void* context) {
  ++*static_cast<unsigned long long*>(context);
  return 0;
}

double milliseconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench_reference SOURCE DATABASE-FOLDER TAG\n");
    return 2;
  }
  std::string source;
  if (!read_file(argv[1], source)) {
    return 1;
  }
  std::vector<std::string> entries;
  const char* const databases[] = {"remline", "delete", "replace"};
  for (const char* name : databases) {
    std::string text;
    if (read_file(std::string(argv[2]) + "/" + name + "." + argv[3], text)) {
      add_entries(text, std::string(name) == "replace", entries);
    }
  }
  std::vector<const char*> patterns;
  std::vector<std::size_t> lengths;
  std::vector<unsigned> flags(entries.size(), HS_FLAG_CASELESS);
  std::vector<unsigned> ids;
  for (const std::string& entry : entries) {
    patterns.push_back(entry.data());
    lengths.push_back(entry.size());
    ids.push_back(static_cast<unsigned>(ids.size()));
  }
  const auto compile_start = std::chrono::steady_clock::now();
  hs_database_t* database = nullptr;
  hs_compile_error_t* error = nullptr;
  if (hs_compile_lit_multi(patterns.data(), flags.data(), ids.data(), lengths.data(),
                           static_cast<unsigned>(patterns.size()), HS_MODE_BLOCK, nullptr,
                           &database, &error) != HS_SUCCESS) {
    std::fprintf(stderr, "bench_reference: %s\n", error != nullptr ? error->message : "?");
    hs_free_compile_error(error);
    return 1;
  }
  hs_scratch_t* scratch = nullptr;
  if (hs_alloc_scratch(database, &scratch) != HS_SUCCESS) {
    hs_free_database(database);
    return 1;
  }
  const double compile_ms = milliseconds_since(compile_start);
  const auto scan_start = std::chrono::steady_clock::now();
  unsigned long long matches = 0;
  const bool scanned = hs_scan(database, source.data(), static_cast<unsigned>(source.size()), 0,
                               scratch, count_match, &matches) == HS_SUCCESS;
  const double scan_ms = milliseconds_since(scan_start);
  hs_free_scratch(scratch);
  hs_free_database(database);
  if (!scanned) {
    return 1;
  }
  std::printf("%.3f %.3f %llu\n", compile_ms, scan_ms, matches);
  return 0;
}
