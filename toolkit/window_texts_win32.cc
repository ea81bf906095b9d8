// A tool for the console checks: prints the class and text of each control of the top-level
// window with the given title, one "class: text" a line. Exit code 1 when there is no such
// window.

#include <windows.h>

#include <cstdio>

namespace {

BOOL CALLBACK print_control(HWND control, LPARAM) {
  char class_name[256] = "";
  char text[1024] = "";
  if (GetClassNameA(control, class_name, sizeof class_name) == 0) {
    class_name[0] = '\0';
  }
  if (GetWindowTextA(control, text, sizeof text) == 0) {
    text[0] = '\0';
  }
  std::printf("%s: %s\n", class_name, text);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: window_texts TITLE\n");
    return 2;
  }
  const HWND window = FindWindowA(nullptr, argv[1]);
  if (window == nullptr) {
    return 1;
  }
  EnumChildWindows(window, print_control, 0);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
