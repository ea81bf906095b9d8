#include "conversion/steps.h"

#include <exception>
#include <utility>
#include <vector>

#include "rules/matcher.h"
#include "rules/rule.h"
#include "toolkit/batch_io.h"
#include "toolkit/disk.h"
#include "toolkit/environment.h"
#include "toolkit/parts.h"
#include "toolkit/path.h"

namespace {

// The edit-line database is tansel's, for the tag "rq" alone.
const char kEditLineTag[] = "rq";

// A step's database as read, before its entries are.
struct ReadStep {
  // Not owned: it points at the caller's StepInfo, which has to live until add_step has used it.
  const StepInfo* step;
  TextStr db;
  SharedText text;
  LineEnds mode = LineEnds::crlf;
};

// Reads one step's database into read, into the storage of room where it has room for it.
StepDatabase read_step(const TextStr& db, const StepInfo& step, LineEndsAsked asked,
                       const Messages& messages, ReadStep& read, FileBytes room = {}) {
  read.step = &step;
  read.db = db;
  return load_step_database(db, step.title, asked, messages, read.text, read.mode, std::move(room));
}

// Adds the step to steps, with its database's entries read.
void add_step(const ReadStep& read, Database database, PreparedSteps& steps) {
  // The figures come first, because the move below gives the database's contents away.
  if (steps.keep_figures) {
    steps.figures.push_back(step_figures(*read.step, read.db, database));
  }
  steps.add(read.step->kind, std::move(database));
}

// Below this many bytes of databases in all, a thread for each would cost more than it saves.
constexpr std::size_t kThreadsFrom = std::size_t{1} << 18;

// Reads the steps' databases (into read) and their entries (into databases), of the steps that
// run, in turn as their messages come; false once a database cannot be read, whose messages
// are then the last given.
bool read_in_turn(const std::vector<TextStr>& dbs, LineEndsAsked asked, const Messages& messages,
                  std::vector<ReadStep>& read, std::vector<Database>& databases) {
  for (std::size_t s = 0; s < dbs.size(); ++s) {
    ReadStep r;
    switch (read_step(dbs[s], kSteps[s], asked, messages, r)) {
      case StepDatabase::unreadable:
        return false;
      case StepDatabase::absent:
        break;
      case StepDatabase::loaded:
        read.push_back(std::move(r));
        break;
    }
  }
  for (const ReadStep& r : read) {
    databases.push_back(parse_database(r.step->kind, r.text, r.mode));
  }
  return true;
}

// The same for large databases, of sizes bytes, each (file and entries) in a thread of its own:
// the messages are kept and given at the end, as reading in turn gives them.
bool read_at_once(const std::vector<TextStr>& dbs, const std::vector<std::size_t>& sizes,
                  LineEndsAsked asked, const Messages& messages, std::vector<ReadStep>& read,
                  std::vector<Database>& databases) {
  const std::size_t count = dbs.size();
  std::vector<ReadStep> all(count);
  std::vector<StepDatabase> found(count, StepDatabase::absent);
  std::vector<MessageLog> logs(count);
  std::vector<Database> parsed(count);
  std::vector<std::size_t> lines(count, 0);
  std::vector<std::exception_ptr> failures(count);
  // The files' and the rules' memory comes from this thread's heap, whose large blocks take few
  // page faults (measured: half the time of a thread's reading of 100,000 rules went to the
  // faults of its own heap's pages). The rules' is made once each part has counted its lines.
  std::vector<FileBytes> files;
  for (const std::size_t size : sizes) {
    files.push_back(FileBytes::room(FileBytes::storage_for(size)));
  }
  std::vector<std::vector<Rule>> rooms(count);
  Meeting counted(count);
  Meeting roomed(count);
  run_parts(count, [&](std::size_t k) {  // passes on a bad_alloc
    try {
      Messages kept = messages;
      kept.log = &logs[k];
      found[k] = read_step(dbs[k], kSteps[k], asked, kept, all[k], std::move(files[k]));
      if (found[k] == StepDatabase::loaded) {
        lines[k] = lines_at_most(all[k].text.view());
      }
    } catch (...) {
      failures[k] = std::current_exception();
    }
    if (counted.all_arrived(failures[k] == nullptr) && k == 0) {
      try {
        std::size_t entries = 0;
        for (std::size_t j = 0; j < count; ++j) {
          rooms[j].reserve(lines[j]);
          entries += lines[j];
        }
        // The matcher's threads, made while the entries are read.
        ready_part_threads(EntryMatcher::build_threads(entries, processor_count()));
      } catch (...) {
        failures[k] = std::current_exception();
      }
    }
    if (roomed.all_arrived(failures[k] == nullptr) && found[k] == StepDatabase::loaded) {
      parsed[k] = parse_database(kSteps[k].kind, all[k].text, all[k].mode, std::move(rooms[k]));
    }
    if (failures[k] != nullptr) {
      std::rethrow_exception(failures[k]);
    }
  });
  for (std::size_t s = 0; s < count; ++s) {
    logs[s].replay(messages);
    if (found[s] == StepDatabase::unreadable) {
      return false;
    }
    if (found[s] == StepDatabase::loaded) {
      read.push_back(std::move(all[s]));
      databases.push_back(std::move(parsed[s]));
    }
  }
  return true;
}

// Loads one step's database; adds the step to steps when it runs.
StepDatabase load_step(const TextStr& db, const StepInfo& step, LineEndsAsked asked,
                       const Messages& messages, PreparedSteps& steps) {
  ReadStep read;
  const StepDatabase found = read_step(db, step, asked, messages, read);
  if (found == StepDatabase::loaded) {
    add_step(read, parse_database(step.kind, read.text, read.mode), steps);
  }
  return found;
}

// "remline.TAG, delete.TAG and replace.TAG".
TextStr rule_database_names(const TextStr& lang) {
  TextStr names;
  for (std::size_t s = 0; s < kRuleStepCount; ++s) {
    names += TextStr(s == 0                    ? ""
                     : s + 1 == kRuleStepCount ? " and "
                                               : ", ") +
             kSteps[s].database + "." + lang;
  }
  return names;
}

}  // namespace

// A named folder is taken without asking whether it exists. Otherwise the folder beside the
// program wins if it is there, and the last resort is the path made from an empty program folder,
// which is not checked either.
TextStr database_folder(const TextStr& program_folder, const std::optional<TextStr>& named) {
  if (named) {
    return with_separator(*named);
  }
  const TextStr beside = database_path(program_folder, "");
  if (!program_folder.empty() && is_folder(beside)) {
    return beside;
  }
  return database_path("", "");
}

// Joins without a separator, so folder has to end with one, as a named folder from database_folder
// does.
TextStr step_database(const TextStr& folder, const StepInfo& step, const TextStr& lang) {
  return folder + step.database + "." + lang;
}

namespace {

// The rule steps' databases, and their sizes where sized (else 0: they are read in turn).
struct RuleDatabases {
  std::vector<TextStr> paths;
  std::vector<std::size_t> sizes;
  std::size_t bytes = 0;  // in all
};

RuleDatabases rule_databases(const TextStr& folder, const TextStr& lang, bool sized) {
  RuleDatabases dbs;
  for (std::size_t s = 0; s < kRuleStepCount; ++s) {
    dbs.paths.push_back(step_database(folder, kSteps[s], lang));
    dbs.sizes.push_back(sized ? regular_file_size(dbs.paths.back()) : 0);
    dbs.bytes += dbs.sizes.back();
  }
  return dbs;
}

// load_rule_steps of the databases found.
bool load_rule_databases(const RuleDatabases& dbs, const TextStr& folder, const TextStr& lang,
                         LineEndsAsked asked, const Messages& messages, PreparedSteps& steps) {
  std::vector<ReadStep> read;
  std::vector<Database> databases;
  if (!(dbs.bytes < kThreadsFrom
            ? read_in_turn(dbs.paths, asked, messages, read, databases)
            : read_at_once(dbs.paths, dbs.sizes, asked, messages, read, databases))) {
    return false;
  }
  for (std::size_t k = 0; k < read.size(); ++k) {
    add_step(read[k], std::move(databases[k]), steps);
  }
  if (steps.rule_passes.empty()) {
    const TextStr names = rule_database_names(lang);
    messages.diagnostic(folder + ": warning: no-database: none of " + names + " is in " + folder +
                        ", so the output is a copy of the source (is the folder or the tag \"" +
                        lang + "\" mistyped?)");
  }
  return true;
}

}  // namespace

bool load_rule_steps(const TextStr& folder, const TextStr& lang, LineEndsAsked asked,
                     const Messages& messages, PreparedSteps& steps) {
  return load_rule_databases(rule_databases(folder, lang, !steps.one_thread), folder, lang, asked,
                             messages, steps);
}

SourceAndSteps load_source_and_rule_steps(const TextStr& path, const TextStr& folder,
                                          const TextStr& lang, LineEndsAsked asked,
                                          const Messages& messages, FileBytes& text, LineEnds& mode,
                                          PreparedSteps& steps) {
  // A smaller source is read before a thread would have started; and small databases are
  // loaded and prepared in less time than a thread's heap costs a large source (its first
  // pages are small ones, which the conversion then reads: measured on 26 MB, 1 ms slower).
  constexpr std::size_t kReadAsideFrom = std::size_t{1} << 20;
  const std::size_t size = steps.one_thread ? 0 : regular_file_size(path);
  const RuleDatabases dbs = rule_databases(folder, lang, !steps.one_thread);
  if (size < kReadAsideFrom || dbs.bytes < kThreadsFrom) {
    if (!load_source(path, asked, messages, text, mode)) {
      return SourceAndSteps::no_source;
    }
    if (!load_rule_databases(dbs, folder, lang, asked, messages, steps)) {
      return SourceAndSteps::no_steps;
    }
    steps.prepare(text.view().size());
    return SourceAndSteps::ready;
  }
  // Large databases are read, each with its entries, in threads beside the source's: made while
  // the first files are looked for.
  ready_part_threads(kRuleStepCount + 1);
  // The databases' messages wait for the source's; without a source, they are not given.
  MessageLog log;
  Messages logged = messages;
  logged.log = &log;
  bool read = false;
  TextStr why;
  bool loaded = false;
  // The source's storage is this thread's (measured on 6.5 MB: read into another thread's
  // heap, it took 1 ms longer, in its small pages).
  text = FileBytes::room(FileBytes::storage_for(size));
  run_parts(2, [&](std::size_t part) {
    if (part == 1) {
      read = load_file(path, text, &why);
    } else if (load_rule_databases(dbs, folder, lang, asked, logged, steps)) {
      loaded = true;
      steps.prepare(size);  // the size read before: only a hint for the tables
    }
  });
  if (!take_source(path, read, why, text, asked, messages, mode)) {
    return SourceAndSteps::no_source;
  }
  log.replay(messages);
  return loaded ? SourceAndSteps::ready : SourceAndSteps::no_steps;
}

bool load_edit_line_step(const TextStr& folder, LineEndsAsked asked, const Messages& messages,
                         PreparedSteps& steps) {
  const TextStr db = step_database(folder, kEditLineStep, kEditLineTag);
  switch (load_step(db, kEditLineStep, asked, messages, steps)) {
    // An absent database is reported but is no failure; the run goes on without this step.
    case StepDatabase::absent:
      messages.line(db + " not found");
      return true;
    case StepDatabase::unreadable:
      return false;
    case StepDatabase::loaded:
      break;
  }
  return true;
}

std::vector<Finding> check_rule_step_databases(const TextStr& folder, const TextStr& lang,
                                               LineEndsAsked asked) {
  std::vector<Finding> findings;
  bool any = false;
  for (std::size_t s = 0; s < kRuleStepCount; ++s) {
    const TextStr db = step_database(folder, kSteps[s], lang);
    // One file that exists, whatever its check finds, is enough to hold back the no-database
    // finding below.
    any = any || path_exists(db);
    const std::vector<Finding> found = check_database_file(db, kSteps[s], asked);
    findings.insert(findings.end(), found.begin(), found.end());
  }
  if (!any) {
    findings.push_back({true, folder + ": warning: no-database: none of " +
                                  rule_database_names(lang) + " is in " + folder +
                                  ", so there is nothing to check"});
  }
  return findings;
}

// Takes the same step and fixed tag as load_edit_line_step, so the file checked is the one a run
// would load from this folder.
std::vector<Finding> check_edit_line_database(const TextStr& folder, LineEndsAsked asked) {
  return check_database_file(step_database(folder, kEditLineStep, kEditLineTag), kEditLineStep,
                             asked);
}
