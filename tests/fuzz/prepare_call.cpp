// The prepare call of RUNCPP, made in this process as a host makes it, on a
// damaged cross-section contour file.  The first byte of an input picks the
// process type (1 + byte mod 9), the rest is the contour file "bar.crs"; the
// other arguments are those of a good call (ram speed 10, a constant host
// table, a process length of the full profile length of the file's workpiece,
// which the entry takes whatever its extent).  The call either refuses, with
// argument 1 at 1, argument 3 as passed and its message in the host's
// document, or prepares the task (argument 3 then 100).  A refusal comes from
// the entry's check or from a stop in the prepare phase, which the call turns
// into a refusal; a stop that leaves the call (here a thrown
// platform::FatalStop; in a host, the end of its process) is a fault, and so
// is a refused call that leaves a new file in the folder or changes the store
// or "extrud.tk2" of an earlier call.
#include "kalvix/elements/process_geometry.hpp"
#include "kalvix/exports.hpp"
#include "kalvix/model/section_check.hpp"

#include "fuzz_support.hpp"
#include "host_call.hpp"
#include "platform/whole_file.hpp"
#include "support/recording_host.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace {

// The names in the current folder.
std::set<std::string> folder_names()
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        names.insert(entry.path().filename().string());
    return names;
}

// The bytes of the files that an earlier prepare call left.
std::string earlier_files()
{
    std::string bytes, file;
    for (const char* name : {"bar", "extrud.tk2"}) {
        platform::read_whole_file(name, file);
        bytes += std::to_string(file.size()) + ":" + file;
    }
    return bytes;
}

[[noreturn]] void fault(int process_type, const std::string& what)
{
    std::fprintf(stderr, "prepare_call (process type %d): %s\n", process_type, what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    fuzz::enter_scratch_folder();
    fuzz::write_input("bar.crs", data + 1, size - 1);
    // The host's document takes the refusal's message; it keeps this input's
    // messages only.
    static testing_support::RecordingHost host;
    host.viewer_ids.clear();
    host.viewer_data.clear();
    host.async_codes.clear();
    host.sync_messages.clear();
    CalcProxySetDocument(&host);
    const std::set<std::string> before = folder_names();
    const std::string earlier = earlier_files();

    std::int32_t result = 7, state = 5;
    const std::int32_t process_type = 1 + data[0] % 9;
    double real[24] = {};
    real[6] = 10.0;
    real[7] = real[8] = 20.0;
    real[12] = kalvix::elements::full_profile_length(kalvix::model::section_file_extent("bar.crs"));
    real[15] = 10.0;
    try {
        fuzz::call_runcpp(result, process_type, state, real, "bar", "bar.crs");
    } catch (const platform::FatalStop& stop) {
        fault(process_type, std::string("a fatal stop ends the call: ") + stop.what());
    }
    if (result == 0 && state == 100)
        return 0;
    if (result != 1 || state != 5)
        fault(process_type, "the call returned argument 1 = " + std::to_string(result) + ", argument 3 = " +
                                std::to_string(state));
    if (host.sync_messages.size() != 1 || host.sync_messages[0].rfind("RUNCPP refuses the call: ", 0) != 0)
        fault(process_type, "a refused call sent " + std::to_string(host.sync_messages.size()) +
                                " messages to the host's document");
    for (const std::string& name : folder_names())
        if (before.count(name) == 0)
            fault(process_type, "a refused call left the file \"" + name + "\"");
    if (earlier_files() != earlier)
        fault(process_type, "a refused call changed the store or \"extrud.tk2\"");
    return 0;
}
