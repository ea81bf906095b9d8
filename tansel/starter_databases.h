#ifndef KELPIN_TANSEL_STARTER_DATABASES_H_
#define KELPIN_TANSEL_STARTER_DATABASES_H_

#include <string_view>

// The shipped "rq" databases, built into the program from database/ so that tansel --init
// can write them anywhere.
struct StarterDatabase {
  const char* name;  // "remline.rq"
  std::string_view bytes;
};

extern const StarterDatabase kStarterDatabases[4];

// The rule-test case built in from database/tests/, which tansel --init writes there too: it
// passes with the starter databases and shows the format of a case.
extern const StarterDatabase kStarterTest[3];

#endif  // KELPIN_TANSEL_STARTER_DATABASES_H_
