/*
 * Starts tansel by handing the raw arguments and tansel_main to run_program.
 */
#include "tansel/driver.h"
#include "toolkit/environment.h"

int main(int argc, char** argv) {
  return run_program("tansel", argc, argv, tansel_main);
}
