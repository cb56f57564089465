/*
 * Moves a task and its mesh between memory and one binary file. Writing and reading both run
 * task_file, with a channel that puts or gets each item, so the order of the fields is the same in
 * both directions. The bytes pass through memory as a whole: the file is written after the last
 * item is encoded, and decoding starts after the file has been read.
 */
#include "kalvix/taskfile/task_bin.hpp"

#include "platform/fatal.hpp"
#include "platform/whole_file.hpp"


namespace kalvix::taskfile {

std::string task_file_path(const ExtrusionTask& task)
{
    // No separator is inserted: "run/" and "a1" give "run/a1", while "run" and "a1" give "runa1".
    std::string path(task.work_dir.trimmed());
    path.append(task.task_name.trimmed());
    if (path.size() > task_path_limit)
        platform::fatal_stop("task file name \"" + path + "\" has " + std::to_string(path.size()) +
                             " characters, more than " + std::to_string(task_path_limit) +
                             ": shorten the working directory or the task name");
    return path;
}

void BinaryReadChannel::stop(std::string_view text, const std::string& detail) const
{
    platform::fatal_stop(std::string(text) + "\n" + in_.name() + ": " + detail);
}

void BinaryReadChannel::get(const Index& i)
{
    // The index is consumed even when i.stop is null and nothing is compared; skipping the read
    // would shift every value after it.
    const std::int32_t read = in_.i32("a record index");
    if (i.stop && read != i.j)
        stop(i.stop, "record " + std::to_string(i.j) + " holds the index " + std::to_string(read));
}

void BinaryReadChannel::get(const AbsOnRead& a)
{
    // Zero is refused here, and the sign is dropped only after the check: with 20 nodes, -12 is
    // stored as 12 and -21 stops.
    const std::int32_t read = in_.i32("a node number");
    if (const std::string fault = node_number_fault(read, a.node_count, false); !fault.empty())
        in_.fail("section grid " + fault);
    a.v = std::abs(read);
}

void BinaryReadChannel::get(const NodeList& l)
{
    for (std::int32_t k = 1; k <= l.count; ++k) {
        // Unlike the section grids, element nodes keep their sign and may be 0, so a marked or
        // absent node comes back as it was stored.
        const std::int32_t read = in_.i32("a node number");
        if (const std::string fault = node_number_fault(read, l.node_count, true); !fault.empty())
            in_.fail("element " + std::to_string(l.e) + ": " + fault);
        l.conn(k, l.e) = read;
    }
}

void BinaryReadChannel::get(const Ref& r)
{
    const std::int32_t read = in_.i32(r.what);
    if (const std::string fault = ref_fault(read, r.count, r.what); !fault.empty())
        in_.fail(fault);
    r.v = read;
}

void BinaryReadChannel::get(const PathName& p)
{
    // The name goes into a local first, because the check needs the name still held in the task to
    // compare with.
    platform::FixedText<60> read;
    in_.text(read, "a name");
    if (const std::string fault = stored_name_fault(read.view(), p.name.view()); !fault.empty())
        in_.fail(fault);
    p.name = read;
}

std::string task_path_for_writing(const ExtrusionTask& task, const Mesh3D& mesh)
{
    // The path is made before the arrays are checked so that the stop can name the file.
    std::string path = task_file_path(task);
    if (const std::string fault = task_record_fault(task, mesh); !fault.empty())
        platform::fatal_file(path, "cannot write the task: " + fault);
    return path;
}

void write_task_file(const std::string& path, std::string_view contents)
{
    if (!platform::write_whole_file(path, contents))
        platform::fatal_file(path, "cannot write the task file");
}

bool read_task_file(const ExtrusionTask& task, std::string& path, std::string& contents)
{
    path = task_file_path(task);
    switch (platform::read_whole_file(path, contents)) {
    case platform::WholeFile::read:
        return true;
    case platform::WholeFile::cannot_open:
        return false;
    case platform::WholeFile::cannot_read:
        break;
    }
    // Only cannot_read leaves the switch; a file that cannot be opened is an ordinary false for
    // the caller.
    platform::fatal_file(path, "cannot read the task file");
}

void WRITE_TASK_BIN(ExtrusionTask& task, Mesh3D& mesh)
{
    const std::string path = task_path_for_writing(task, mesh);
    ByteSink sink;
    BinaryWriteChannel io(sink);
    task_file(io, task, mesh);
    const auto& bytes = sink.bytes();
    write_task_file(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

bool READ_TASK_BIN(ExtrusionTask& task, Mesh3D& mesh)
{
    std::string path;
    std::string bytes;
    // This return comes before task_file runs, which is what leaves the task and the mesh
    // unchanged.
    if (!read_task_file(task, path, bytes))
        return false;
    ByteSource source(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size(), path);
    BinaryReadChannel io(source);
    task_file(io, task, mesh);
    return true;
}

}  // namespace kalvix::taskfile
