// The file and stream functions of libvembly over its one storage object.
#include "vembly/exports.hpp"
#include "vembly/library_state.hpp"

#include "platform/codepage.hpp"
#include "platform/trace.hpp"

namespace vembly {

// Routes the exported calls to one process-wide state that holds the file name, the initialised
// and connected flags and the storage object. The file functions share deinit, name_file and
// finish, which check the flags before acting, while the stream functions go through with_storage,
// which asks only for a storage object. A session runs zkfInit, zkfConnect, stream calls, then
// zkfCommit or zkfRevert; either of these drops the object when it succeeds, so zkfConnect must
// come again before further stream calls.
LibraryState& state()
{
    static LibraryState s;
    return s;
}

}  // namespace vembly

namespace {

using vembly::guarded;
using vembly::state;
using vembly::StreamStorage;

std::int32_t deinit()
{
    auto& s = state();
    if (!s.initialised)
        return 0;
    s.reset();
    return 1;
}

std::int32_t name_file(const char* file_name, bool create)
{
    auto& s = state();
    if (!s.initialised)
        return 0;
    // Checked after the initialised flag, so zkfInit with a null name still initialises the
    // library and returns 1.
    if (!file_name)
        return 1;
    s.storage.reset();
    s.file_name = file_name;
    s.has_name = true;
    // Only prepares the object; the file is not touched here but when zkfConnect calls Open with
    // the kept name.
    s.storage = std::make_unique<StreamStorage>(create);
    if (!create)
        s.connected = false;
    return 1;
}

std::int32_t finish(bool commit)
{
    auto& s = state();
    if (!s.initialised || !s.has_name || !s.connected)
        return 0;
    if (s.storage) {
        const bool done = commit ? s.storage->Commit() : s.storage->Revert();
        if (!done) {
            if (commit && !s.storage->last_error().empty())
                platform::trace("vembly: commit of " + s.file_name + " failed: " + s.storage->last_error());
            // Leaving before the reset and the cleared flag keeps the pending changes for another
            // zkfCommit.
            return 0;
        }
        // The next zkfConnect then builds an object that opens an existing file, so a file made
        // through zkfCreateFile is not created anew after its commit.
        s.storage.reset();
    }
    s.connected = false;
    return 1;
}

// The stream functions work on the storage object alone.
template <class Result, class Body>
Result with_storage(const char* function, Body body)
{
    // Result{} is 0 for both the signed and the unsigned result type, so a body can rely on a live
    // object.
    return guarded<Result>(function, [&]() -> Result {
        StreamStorage* storage = state().storage.get();
        return storage ? body(*storage) : Result{};
    });
}

}  // namespace

PLATFORM_EXPORT std::int32_t zkfInit(const char* file_name)
{
    return guarded<std::int32_t>("zkfInit", [&] {
        if (state().initialised) {
            platform::trace("Init vembly wthout closing");
            deinit();
        }
        // Must follow deinit, which resets the state, and precede name_file, which returns 0 while
        // the flag is unset.
        state().initialised = true;
        return name_file(file_name, false);
    });
}

PLATFORM_EXPORT std::int32_t zkfSwitchFile(const char* file_name)
{
    return guarded<std::int32_t>("zkfSwitchFile", [&] { return name_file(file_name, false); });
}

PLATFORM_EXPORT std::int32_t zkfCreateFile(const char* file_name)
{
    return guarded<std::int32_t>("zkfCreateFile", [&] { return name_file(file_name, true); });
}

PLATFORM_EXPORT std::int32_t zkfConnect()
{
    return guarded<std::int32_t>("zkfConnect", [] {
        auto& s = state();
        if (!s.initialised || !s.has_name)
            return 0;
        if (s.connected) {
            platform::trace("Connect vembly wthout disconnect");
            finish(false);
        }
        if (!s.storage)
            s.storage = std::make_unique<StreamStorage>(false);
        if (!s.storage->Open(s.file_name)) {
            // The file name is already in code page 1251, so only the literals around it are
            // converted.
            platform::trace(platform::to_cp1251("Файл ") + s.file_name +
                            platform::to_cp1251(" не доступен или поврежден. ") + s.storage->last_error());
            // Comes after the trace, which still needs last_error from this object.
            s.storage.reset();
            return 0;
        }
        s.connected = true;
        return 1;
    });
}

PLATFORM_EXPORT std::int32_t zkfCommit()
{
    return guarded<std::int32_t>("zkfCommit", [] { return finish(true); });
}

PLATFORM_EXPORT std::int32_t zkfRevert()
{
    return guarded<std::int32_t>("zkfRevert", [] { return finish(false); });
}

PLATFORM_EXPORT std::int32_t zkfDeinit()
{
    return guarded<std::int32_t>("zkfDeinit", [] { return deinit(); });
}

PLATFORM_EXPORT std::int32_t zkfSelectStream(const char* path)
{
    return with_storage<std::int32_t>("zkfSelectStream", [&](StreamStorage& s) { return s.SelectStream(path) ? 1 : 0; });
}

PLATFORM_EXPORT std::int32_t zkfUnSelectStream()
{
    return with_storage<std::int32_t>("zkfUnSelectStream", [](StreamStorage& s) { return s.UnSelectStream() ? 1 : 0; });
}

PLATFORM_EXPORT std::uint32_t zkfGetStreamLen()
{
    return with_storage<std::uint32_t>("zkfGetStreamLen", [](StreamStorage& s) { return s.GetStreamLen(); });
}

PLATFORM_EXPORT std::uint32_t zkfReadStream(void* buffer, std::uint32_t count)
{
    return with_storage<std::uint32_t>("zkfReadStream",
                                       [&](StreamStorage& s) { return s.ReadStream(buffer, count); });
}

PLATFORM_EXPORT std::int32_t zkfWriteStream(const void* buffer, std::int32_t count)
{
    return with_storage<std::int32_t>("zkfWriteStream", [&](StreamStorage& s) {
        // The count is tested before the cast, since -1 would turn into 4294967295 bytes.
        return count >= 1 && s.WriteStream(buffer, static_cast<std::uint32_t>(count)) ? 1 : 0;
    });
}

PLATFORM_EXPORT std::int32_t zkfSeekStream(std::int32_t offset, std::uint32_t origin)
{
    return with_storage<std::int32_t>("zkfSeekStream",
                                      [&](StreamStorage& s) { return s.SeekStream(offset, origin) ? 1 : 0; });
}

PLATFORM_EXPORT std::int32_t zkfSeekToBeginStream()
{
    return zkfSeekStream(0, 0);
}

// A write from here appends: 4 bytes after a 10-byte stream give 14, whereas after
// zkfSeekToBeginStream they would leave only 4.
PLATFORM_EXPORT std::int32_t zkfSeekToEndStream()
{
    return zkfSeekStream(0, 2);
}
