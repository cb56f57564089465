// The files that a call of RUNCPP writes beside its store, held back until
// the store they belong to has committed.
//
// A prepare call writes "extrud.tk2" (the section grids, read straight back),
// "visual.tmp" and "fem.tmp" (beside the store) and, with the section field,
// "sigma.fem", all in the current directory; a calculate call writes
// "visual.tmp" and "fem.tmp" with every store (and "sigma.fem" when it builds
// the model again).  While the files are held (hold_files), each of them is
// written under a fresh name in its folder (platform::write_file_beside,
// synced before it is kept) and replaces its target only when the next store
// has committed: WRITE_TK3 calls store_committed() then, which renames every
// held file over its target.  A call that fails on its way drops the files it
// still holds (discard_held_files), so that the files of an earlier store
// stay as they were, matching that store.  A held file that cannot replace
// its target after its store committed (a folder of its name, say) leaves the
// target as it was and is recorded (unreplaced), so that the call can say so:
// the store has changed all the same.  Without holding (the exported routines
// called by a host one by one), each file is written in place at once.
//
// One call at a time per process, like the rest of the library.
#pragma once

#include <cstdint>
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
    // Since hold_files(): the stores that committed, and the files that could
    // not replace their targets after one, each named once with the reason
    // ("extrud.tk2: cannot replace the file (Is a directory)").
    std::int32_t stores_committed = 0;
    std::vector<std::string> unreplaced;

    // Back to the state at library load.  The new files of a call are not
    // removed: discard_held_files() does that.
    void reset() { *this = HeldFilesState{}; }
};

HeldFilesState& held_files_state();

// From now on the files are held; the record of stores and unreplaced files
// starts afresh.
void hold_files();

// Writes the file `target` with `bytes`: its held copy while the files are
// held (a second write replaces the first), else the file itself.  A file that
// cannot be written is a fatal stop naming it ("cannot write the file").
void write_call_file(const std::string& target, std::string_view bytes);

// The bytes held for `target` in this call; null when it is not held.
const std::string* held_bytes(const std::string& target);

// A store has committed: counted, and the held files published (below).  Does
// nothing while the files are not held.
void store_committed();

// Renames every held file over its target, in the order written, and syncs
// their folders; the files stay held for the rest of the call.  A file that
// cannot take its place is removed and its target named in `unreplaced`.
void publish_held_files();

// Removes the held files and ends the holding; the targets stay as they were.
// The record of stores and unreplaced files stays until the next hold_files().
void discard_held_files();

}  // namespace kalvix::taskfile
