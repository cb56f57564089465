// Entry points of the shared libraries.
//
// Each exported routine is a C function under its plain upper-case name, taking
// every argument by reference (a text argument is followed by its length, by
// value).  Everything else in the libraries is built with hidden visibility.
#pragma once

#define PLATFORM_EXPORT extern "C" __attribute__((visibility("default")))
