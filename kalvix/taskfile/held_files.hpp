// The files that a prepare call writes beside its store, held back until the
// call completes.
//
// A prepare call of RUNCPP writes "extrud.tk2" (the section grids, read
// straight back), "visual.tmp" and "fem.tmp" (beside the store) and, with the
// section field, "sigma.fem", all in the current directory.  While the files
// are held (hold_files), each of them is written under a fresh name in its
// folder (platform::write_file_beside) and replaces its target only when
// publish_held_files() renames it over the target, which the call does once
// its store has committed; a call that fails on its way drops them
// (discard_held_files), so that the files of an earlier call stay as they
// were, and matching the earlier store.  Without holding (the exported
// routines called by a host one by one, the calculate call), each file is
// written in place at once.
//
// One call at a time per process, like the rest of the library.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kalvix::taskfile {

// One file written while held: its target, the new file beside it, and its
// bytes (for a reading back within the call).
struct HeldFile {
    std::string target;
    std::string written;
    std::string bytes;
};

struct HeldFilesState {
    bool holding = false;
    std::vector<HeldFile> files;

    // Back to the state at library load.  The new files of a call are not
    // removed: discard_held_files() does that.
    void reset() { *this = HeldFilesState{}; }
};

HeldFilesState& held_files_state();

// From now on the files are held.
void hold_files();

// Writes the file `target` with `bytes`: its held copy while the files are
// held (a second write replaces the first), else the file itself.  A file that
// cannot be written is a fatal stop naming it ("cannot write the file").
void write_call_file(const std::string& target, std::string_view bytes);

// The bytes held for `target` in this call; null when it is not held.
const std::string* held_bytes(const std::string& target);

// Renames every held file over its target, in the order written, and ends the
// holding.  Empty when all are in place, else the message naming the first
// that could not be (the files before it are replaced, those after it
// dropped).
std::string publish_held_files();

// Removes the held files and ends the holding; the targets stay as they were.
void discard_held_files();

}  // namespace kalvix::taskfile
