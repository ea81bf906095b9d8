/*
 * Starts kelpin_main through run_program, whose result becomes the exit status.
 */
#include "kelpin/driver.h"
#include "toolkit/environment.h"

int main(int argc, char** argv) {
  return run_program("kelpin", argc, argv, kelpin_main);
}
