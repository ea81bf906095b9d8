#include "matcher.h"

#include <algorithm>
#include <new>
#include <numeric>

// The trie before its states are numbered: state 0 is the root, and every other state n was
// made from parent[n] by a byte of class in_class[n].
struct EntryMatcher::Trie {
  std::vector<State> parent{0};
  std::vector<std::uint16_t> in_class{0};
  std::vector<std::int32_t> depth{0};
  std::vector<std::vector<std::uint32_t>> ending{{}};  // the entries that end at each state
};

EntryMatcher::EntryMatcher(const std::vector<TextStr>& entries, std::size_t dense_bytes) {
  // States, entry numbers and codes are 32-bit: beyond this the automaton cannot be held,
  // which ends the program as memory exhaustion does.
  constexpr std::size_t kLimit = std::size_t{1} << 30;
  std::size_t total = entries.size();
  for (const TextStr& entry : entries) {
    total += entry.size();
  }
  if (total >= kLimit) {
    throw std::bad_alloc();
  }
  assign_byte_classes(entries);
  number_breadth_first(build_trie(entries));
  link_failures();
  fill_dense_rows(dense_bytes);
}

// A class for each byte that occurs in an entry, and class 0 for all the others; the folded
// reading maps a..z to the class of A..Z.
void EntryMatcher::assign_byte_classes(const std::vector<TextStr>& entries) {
  bool used[256] = {};
  for (const TextStr& entry : entries) {
    for (const char c : entry) {
      used[static_cast<unsigned char>(c)] = true;
    }
  }
  for (int b = 0; b < 256; ++b) {
    class_of_[0][b] = used[b] ? static_cast<std::uint16_t>(classes_++) : 0;
  }
  for (int b = 0; b < 256; ++b) {
    class_of_[1][b] = class_of_[0][b >= 'a' && b <= 'z' ? b - 0x20 : b];
  }
}

// The trie, built from the entries in byte order so that each entry shares the path of the
// common prefix with the one before it; equal entries keep their file order.
EntryMatcher::Trie EntryMatcher::build_trie(const std::vector<TextStr>& entries) const {
  std::vector<std::uint32_t> order;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].empty()) {
      order.push_back(static_cast<std::uint32_t>(i));
    }
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return entries[a] < entries[b]; });
  Trie trie;
  std::vector<State> path{0};
  const TextStr* previous = nullptr;
  for (const std::uint32_t id : order) {
    const TextStr& entry = entries[id];
    std::size_t common = 0;
    if (previous != nullptr) {
      while (common < entry.size() && common < previous->size() &&
             entry[common] == (*previous)[common]) {
        ++common;
      }
    }
    path.resize(common + 1);
    for (std::size_t j = common; j < entry.size(); ++j) {
      trie.parent.push_back(path[j]);
      trie.in_class.push_back(class_of_[0][static_cast<unsigned char>(entry[j])]);
      trie.depth.push_back(static_cast<std::int32_t>(j + 1));
      trie.ending.emplace_back();
      path.push_back(static_cast<State>(trie.parent.size() - 1));
    }
    trie.ending[path[entry.size()]].push_back(id);
    previous = &entry;
  }
  return trie;
}

// Numbers the states breadth first and lays out their edges and outputs in that order.
void EntryMatcher::number_breadth_first(const Trie& trie) {
  const std::size_t states = trie.parent.size();
  // Children in creation order are in class order.
  std::vector<State> first_child(states + 1, 0);
  for (std::size_t n = 1; n < states; ++n) {
    ++first_child[trie.parent[n] + 1];
  }
  std::partial_sum(first_child.begin(), first_child.end(), first_child.begin());
  std::vector<State> children(states - 1);
  {
    std::vector<State> fill(first_child.begin(), first_child.end() - 1);
    for (std::size_t n = 1; n < states; ++n) {
      children[fill[trie.parent[n]]++] = static_cast<State>(n);
    }
  }
  std::vector<State> breadth_order{0};
  breadth_order.reserve(states);
  for (std::size_t k = 0; k < breadth_order.size(); ++k) {
    const State n = breadth_order[k];
    for (State e = first_child[n]; e < first_child[n + 1]; ++e) {
      breadth_order.push_back(children[e]);
    }
  }
  std::vector<State> renamed(states);
  for (std::size_t k = 0; k < states; ++k) {
    renamed[breadth_order[k]] = static_cast<State>(k);
  }
  edge_begin_.assign(states + 1, 0);
  depth_.resize(states);
  entries_begin_.assign(states + 1, 0);
  for (std::size_t k = 0; k < states; ++k) {
    const State n = breadth_order[k];
    depth_[k] = trie.depth[n];
    edge_begin_[k + 1] = edge_begin_[k] + (first_child[n + 1] - first_child[n]);
    for (State e = first_child[n]; e < first_child[n + 1]; ++e) {
      edge_class_.push_back(trie.in_class[children[e]]);
      edge_target_.push_back(renamed[children[e]]);
    }
    entry_ids_.insert(entry_ids_.end(), trie.ending[n].begin(), trie.ending[n].end());
    entries_begin_[k + 1] = static_cast<std::uint32_t>(entry_ids_.size());
  }
}

// Failure links and output links, parents before children.
void EntryMatcher::link_failures() {
  const std::size_t states = depth_.size();
  fail_.assign(states, 0);
  output_link_.assign(states, -1);
  for (std::size_t s = 0; s < states; ++s) {
    for (State e = edge_begin_[s]; e < edge_begin_[s + 1]; ++e) {
      const State t = edge_target_[e];
      State f = 0;
      if (s != 0) {
        f = fail_[s];
        while (f != 0 && child(f, edge_class_[e]) == 0) {
          f = fail_[f];
        }
        f = child(f, edge_class_[e]);
      }
      fail_[t] = f;
      output_link_[t] = entries_begin_[f] < entries_begin_[f + 1] ? static_cast<std::int32_t>(f)
                                                                  : output_link_[f];
    }
  }
}

// Full rows for the shallowest states, within the budget; first the rows of the states
// without an output, then the others.
void EntryMatcher::fill_dense_rows(std::size_t dense_bytes) {
  const std::size_t states = depth_.size();
  dense_states_ =
      std::max<std::size_t>(1, std::min(states, dense_bytes / (classes_ * sizeof(Code))));
  dense_limit_ = static_cast<Code>(dense_states_ * classes_);
  dense_code_.resize(dense_states_);
  for (const bool output : {false, true}) {
    if (output) {
      quiet_limit_ = static_cast<Code>(row_state_.size() * classes_);
    }
    for (State s = 0; s < dense_states_; ++s) {
      if (has_output(s) == output) {
        dense_code_[s] = static_cast<Code>(row_state_.size() * classes_);
        row_state_.push_back(s);
      }
    }
  }
  dense_.resize(dense_states_ * classes_);
  for (int fold = 0; fold < 2; ++fold) {
    for (int b = 0; b < 256; ++b) {
      leaves_root_[fold][b] = child(0, class_of_[fold][b]) != 0;
    }
  }
  for (State s = 0; s < dense_states_; ++s) {  // a state's failure link is filled before it
    Code* row = &dense_[dense_code_[s]];
    const Code* fallback = &dense_[dense_code_[fail_[s]]];
    for (std::size_t c = 0; c < classes_; ++c) {
      const State t = child(s, static_cast<std::uint16_t>(c));
      row[c] = t != 0 ? code_of(t) : (s == 0 ? code_of(0) : fallback[c]);
    }
  }
}

EntryMatcher::Code EntryMatcher::code_of(State state) const {
  return state < dense_states_ ? dense_code_[state] : dense_limit_ + state;
}

EntryMatcher::State EntryMatcher::state_of(Code code) const {
  return code < dense_limit_ ? row_state_[code / classes_] : code - dense_limit_;
}

EntryMatcher::State EntryMatcher::child(State state, std::uint16_t byte_class) const {
  const auto begin = edge_class_.begin() + edge_begin_[state];
  const auto end = edge_class_.begin() + edge_begin_[state + 1];
  const auto at = std::lower_bound(begin, end, byte_class);
  return at != end && *at == byte_class
             ? edge_target_[static_cast<std::size_t>(at - edge_class_.begin())]
             : 0;
}

EntryMatcher::Code EntryMatcher::step(State state, std::uint16_t byte_class) const {
  for (;;) {
    if (state < dense_states_) {
      return dense_[dense_code_[state] + byte_class];
    }
    const State t = child(state, byte_class);
    if (t != 0) {
      return code_of(t);
    }
    state = fail_[state];
  }
}

template <class Report>
void EntryMatcher::scan(std::string_view text, Fold fold, Report&& report) const {
  const std::uint16_t* class_of = class_of_[fold == Fold::upper ? 1 : 0];
  const Code* dense = dense_.data();
  const Code quiet_limit = quiet_limit_;
  const Code dense_limit = dense_limit_;
  const bool* leaves_root = leaves_root_[fold == Fold::upper ? 1 : 0];
  const Code root = code_of(0);
  Code code = root;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (code == root) {
      // Bytes that start no entry keep the root where it is: pass them by.
      while (!leaves_root[static_cast<unsigned char>(text[i])]) {
        if (++i == text.size()) {
          return;
        }
      }
    }
    const std::uint16_t c = class_of[static_cast<unsigned char>(text[i])];
    code = code < dense_limit ? dense[code + c] : step(code - dense_limit, c);
    if (code >= quiet_limit) {
      const State state = state_of(code);
      if (has_output(state) && !report(state, i)) {
        return;
      }
    }
  }
}

void EntryMatcher::first_matches(std::string_view text, Fold fold, Range* ranges,
                                 std::size_t count) const {
  std::size_t open = count;  // ranges whose lowest possible entry has not been found
  for (std::size_t r = 0; r < count; ++r) {
    ranges[r].found.reset();
    if (ranges[r].begin >= ranges[r].end) {
      --open;
    }
  }
  if (open == 0) {
    return;
  }
  scan(text, fold, [&](State state, std::size_t last) {
    std::int32_t s = entries_begin_[state] < entries_begin_[state + 1]
                         ? static_cast<std::int32_t>(state)
                         : output_link_[state];
    for (; s >= 0; s = output_link_[s]) {
      for (std::uint32_t k = entries_begin_[s]; k < entries_begin_[s + 1]; ++k) {
        const std::size_t id = entry_ids_[k];
        for (std::size_t r = 0; r < count; ++r) {
          Range& range = ranges[r];
          if (id < range.begin || id >= range.end || (range.found && range.found->entry <= id)) {
            continue;
          }
          range.found = Match{id, last + 1 - static_cast<std::size_t>(depth_[s])};
          if (id == range.begin) {
            --open;  // nothing can come before it
          }
        }
      }
    }
    return open > 0;
  });
}

std::optional<EntryMatcher::Match> EntryMatcher::first_match(std::string_view text, Fold fold,
                                                             std::size_t begin,
                                                             std::size_t end) const {
  Range range{begin, end, std::nullopt};
  first_matches(text, fold, &range, 1);
  return range.found;
}

std::optional<std::size_t> EntryMatcher::first_end(std::string_view text, Fold fold) const {
  std::optional<std::size_t> end;
  scan(text, fold, [&](State, std::size_t last) {
    end = last;
    return false;
  });
  return end;
}
