#ifndef KELPIN_RULES_PLAIN_FORMS_H_
#define KELPIN_RULES_PLAIN_FORMS_H_

// The forms written plainly, in the 1-based primitives: the reference that the fast passes'
// reading of a line as BASIC is checked against. Slow; not for production code.

#include "rules/plain_text.h"
#include "rules/rule.h"

// One letter for each byte of line: 'c' code, 's' string literal, 'r' comment, and 'b' for
// the code that ends a statement (a ":" or the THEN or ELSE after which the next begins).
TextStr plain_byte_kinds(const TextStr& line);

// True when the forms let the n bytes at position p of line match.
bool plain_form_accepts(const Forms& forms, const TextStr& line, TextPos p, TextPos n);

// A name: letters, digits and "_" from a letter or "_", a type suffix, "(...)" groups, and
// "." before the next name.
bool plain_is_name(const TextStr& text);

#endif  // KELPIN_RULES_PLAIN_FORMS_H_
