#ifndef KELPIN_TOOLKIT_TEXT_H_
#define KELPIN_TOOLKIT_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/bits.h"

// What ends a line the programs write to the console (never a file they save): LF on POSIX
// systems, as their tools expect; CR LF on Windows, as the console there always had.
#ifdef _WIN32
inline constexpr char kConsoleEol[] = "\r\n";
#else
inline constexpr char kConsoleEol[] = "\n";
#endif

// Whether tansel, run without options, sets the console title and ends by waiting for a key:
// on Windows, where a window opened for a dropped file would close at once; not on POSIX
// systems, where it is run from a shell or a script (--wait asks for the wait).
#ifdef _WIN32
inline constexpr bool kTitleAndKeyWaitByDefault = true;
#else
inline constexpr bool kTitleAndKeyWaitByDefault = false;
#endif

// A length-counted byte string. No encoding is assumed; every byte, 0x00 included, is kept.
using TextStr = std::string;

// A list held once and shared by every copy, which none of them changes: a copy costs a count.
template <class T>
class SharedList {
 public:
  explicit SharedList(std::vector<T> items)
      : items_(std::make_shared<const std::vector<T>>(std::move(items))) {}
  std::size_t size() const { return items_->size(); }
  bool empty() const { return items_->empty(); }
  const T& operator[](std::size_t k) const { return (*items_)[k]; }
  const T* data() const { return items_->data(); }
  typename std::vector<T>::const_iterator begin() const { return items_->begin(); }
  typename std::vector<T>::const_iterator end() const { return items_->end(); }

 private:
  std::shared_ptr<const std::vector<T>> items_;
};

// The zero bytes that follow a padded text (see SharedText::padded).
inline constexpr std::size_t kTextPadding = 8;

// Bytes held once and shared by every copy: views into view() stay valid while any copy lives,
// since the bytes never move (a moved short TextStr's bytes do).
class SharedText {
 public:
  SharedText() = default;
  // Takes the text, and pads it.
  explicit SharedText(TextStr text);
  // Bytes that owner holds at a place of their own, such as a heap block; padded when the
  // owner holds kTextPadding zero bytes after them.
  SharedText(std::shared_ptr<const void> owner, std::string_view bytes, bool padded = false)
      : owner_(std::move(owner)), view_(bytes), padded_(padded) {}

  std::string_view view() const { return view_; }
  // kTextPadding zero bytes follow view() where it lies, so that a reader may take a word at a
  // time up to its end.
  bool padded() const { return padded_; }

 private:
  std::shared_ptr<const void> owner_;
  std::string_view view_;
  bool padded_ = false;
};

// Copy with a..z upper-cased and every other byte unchanged; the same length as s.
TextStr upper_ascii(const TextStr& s);

// True for a line that is not empty and does not start with an apostrophe.
inline bool is_rule_target(std::string_view line) {
  return !line.empty() && line[0] != '\'';
}

// One line of a text and where the text goes on after it.
struct Line {
  std::string_view text;  // without its line end
  std::size_t next;       // offset just past its CR LF, or the text's size for the last line
};

// The line that starts at offset start (start < text.size()); only the pair CR LF ends a line.
Line line_at(std::string_view text, std::size_t start);

// Reads a text line by line, in order. A CR LF as the last two bytes ends the last line: no
// empty line follows it. Its CR bytes are found 64 at a time, not by a search for each line:
// the lines of a rule database are short and many.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}

  bool at_end() const { return offset_ >= text_.size(); }

  // The next line (call only when not at_end); a view into the text.
  std::string_view next() {
    const std::size_t begin = offset_;
    for (;;) {
      while (crs_ == 0) {
        if (!next_block()) {
          offset_ = text_.size();
          return text_.substr(begin);
        }
      }
      const std::size_t cr = next_block_ - 64 + lowest_bit(crs_);
      crs_ &= crs_ - 1;
      if (cr + 1 < text_.size() && text_[cr + 1] == '\n') {
        offset_ = cr + 2;
        return text_.substr(begin, cr - begin);
      }
    }
  }

 private:
  // Moves on to the next block of 64 bytes and marks its CR bytes in crs_; false where the
  // text has no more.
  bool next_block();

  std::string_view text_;
  std::size_t offset_ = 0;
  std::size_t next_block_ = 0;  // the block after the one that crs_ marks
  // Bit k: a CR at next_block_ - 64 + k that no line has passed yet.
  std::uint64_t crs_ = 0;
};

// The line number (from 1) of offsets into one text, asked in ascending order: each call
// counts only the CR LF pairs since the one before.
class LineCounter {
 public:
  explicit LineCounter(std::string_view text) : text_(text) {}

  // The number of the line that holds the byte at offset (offset <= the text's size).
  std::size_t line_of(std::size_t offset);

 private:
  std::string_view text_;
  std::size_t counted_ = 0;  // CR LF pairs before this offset are counted
  std::size_t line_ = 1;
};

// Appends text and then CR LF.
inline void append_line(TextStr& acc, std::string_view text) {
  acc.append(text);
  acc.append("\r\n", 2);
}

// Where a pass puts its result, piece after piece: a text in memory (StringSink), or a file
// being saved, written in chunks through a reused buffer.
class TextSink {
 public:
  // Bytes that the sink copies before append returns.
  virtual void append(std::string_view bytes) = 0;
  // Bytes that stay valid and unchanged until the sink is finished with (the input text, a
  // literal): a file sink may write them from where they are, without copying them first.
  virtual void append_stable(std::string_view bytes) { append(bytes); }

  void append_line(std::string_view text) {
    append(text);
    append_stable(std::string_view("\r\n", 2));
  }

 protected:
  ~TextSink() = default;
};

// A sink that appends to a text in memory.
class StringSink final : public TextSink {
 public:
  explicit StringSink(TextStr& out) : out_(out) {}
  void append(std::string_view bytes) override { out_.append(bytes); }

 private:
  TextStr& out_;
};

// What fill(sink) puts into a sink, as one text, with room reserved for a result about as long
// as size (a rewritten text is seldom an eighth longer).
template <class Fill>
TextStr collect_text(std::size_t size, Fill&& fill) {
  TextStr text;
  text.reserve(size + size / 8 + 2);
  StringSink sink(text);
  fill(sink);
  return text;
}

// A bound on the lines of text by either way of ending them (its LF bytes and one), for a
// reserve before splitting it.
std::size_t lines_at_most(std::string_view text);

// Every line of text, each without its CR LF, in file order: the entries of a rule database.
std::vector<TextStr> split_lines(std::string_view text);

#endif  // KELPIN_TOOLKIT_TEXT_H_
