// The entry of the window module (veltrane-window.so), which the program
// loads when it shows the window (app/WindowModule.h).

#include <type_traits>

#include "app/WindowModule.h"
#include "platform/qt/QtFrontEnd.h"

extern "C" __attribute__((visibility("default"))) int veltrane_run_window(
    int* argc, char** argv, const veltrane::SessionSetup* setup) {
  return veltrane::RunWindowFrontEnd(*argc, argv, *setup);
}

static_assert(std::is_same_v<decltype(&veltrane_run_window), veltrane::WindowEntry>);
