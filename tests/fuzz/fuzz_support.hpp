// What the fuzz targets share.
//
// Each target is a libFuzzer program for one outside file form: it hands
// every input to the system's reader of that form as the file it reads, the
// way the programs meet it, and then to what the system does with what was
// read, where that is quick.  A refused input must end in the reader's own
// refusal: a flag and a message, or the fatal stop, which in the fuzz build
// throws platform::FatalStop (platform/fatal.hpp) so that it ends the input
// and not the fuzzer.  A crash, a sanitizer finding, a leak, a hang or an
// exception of another kind is a fault.
//
// The readers take files of fixed names in the current directory: every
// target works in a scratch folder of its own, made at its first input.
#pragma once

#include "platform/fatal.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Moves the process into a fresh scratch folder the first time it is called
// (later calls do nothing).
void enter_scratch_folder();

// Writes the input as the file `name` of the current directory.
void write_input(const std::string& name, const std::uint8_t* data, std::size_t size);

// The input as bytes.
inline std::string bytes_of(const std::uint8_t* data, std::size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

// Runs `read`; a fatal stop ends it as the refusal it is.
template <class Read>
void refusal_ends_input(Read&& read)
{
    try {
        read();
    } catch (const platform::FatalStop&) {
    }
}

}  // namespace fuzz
