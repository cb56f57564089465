// The navigation and maintenance functions of libvembly.
#include "vembly/exports.hpp"
#include "vembly/library_state.hpp"

#include "platform/trace.hpp"

#include <cstring>

namespace {

using vembly::guarded;
using vembly::state;
using vembly::StreamStorage;

// Runs the body on the open storage and turns its bool into 1 or 0. With no storage open the body
// is not called and the result is 0, so the bodies below may use their reference without a check.
template <class Body>
std::int32_t on_storage(const char* function, Body body)
{
    return guarded<std::int32_t>(function, [&]() -> std::int32_t {
        StreamStorage* storage = state().storage.get();
        return storage && body(*storage) ? 1 : 0;
    });
}

constexpr const char* storage_error = "Error in Storage file\n";
constexpr const char* file_not_available = "Storage file not available or not readable";

}  // namespace

PLATFORM_EXPORT std::int32_t zksGo(const char* path)
{
    return on_storage("zksGo", [&](StreamStorage& s) { return s.Go(path); });
}

PLATFORM_EXPORT std::int32_t zksGoRoot()
{
    return on_storage("zksGoRoot", [](StreamStorage& s) { return s.GoRoot(); });
}

PLATFORM_EXPORT std::int32_t zksGoUp()
{
    return on_storage("zksGoUp", [](StreamStorage& s) { return s.GoUp(); });
}

PLATFORM_EXPORT std::int32_t zksGoDown(const char* name)
{
    return on_storage("zksGoDown", [&](StreamStorage& s) { return s.GoDown(name); });
}

// Unlike zksGoDown, this also opens a listing of the entered storage's own elements, so a
// following zksGoNext returns its child storages.
PLATFORM_EXPORT std::int32_t zksGoInto(const char* name)
{
    return on_storage("zksGoInto", [&](StreamStorage& s) { return s.GoInto(name); });
}

PLATFORM_EXPORT std::int32_t zksGoRight()
{
    return on_storage("zksGoRight", [](StreamStorage& s) { return s.GoRight(); });
}

PLATFORM_EXPORT std::int32_t zksGoNext(char* name)
{
    return on_storage("zksGoNext", [&](StreamStorage& s) { return s.GoNext(name); });
}

// The result is 1 or 0, not an offset: the call restarts the listing that zksGetNextStreamName
// then reads.
PLATFORM_EXPORT std::int32_t zksGetFirstStreamPosition()
{
    return on_storage("zksGetFirstStreamPosition", [](StreamStorage& s) { return s.GetFirstStreamPosition(); });
}

// The position is ignored, since the listing's place is kept in the storage's top level.
PLATFORM_EXPORT std::int32_t zksGetNextStreamName(std::int32_t /*position*/, char* name)
{
    return on_storage("zksGetNextStreamName", [&](StreamStorage& s) { return s.GetNextStreamName(name); });
}

PLATFORM_EXPORT std::int32_t zkfDeleteStream(const char* path)
{
    return on_storage("zkfDeleteStream", [&](StreamStorage& s) { return s.DeleteStream(path); });
}

// Removes by name without checking the kind, whereas zkfDeleteStream first selects a stream and so
// fails on a storage.
PLATFORM_EXPORT std::int32_t zksDeleteElement(const char* path)
{
    return on_storage("zksDeleteElement", [&](StreamStorage& s) { return s.DeleteElement(path); });
}

PLATFORM_EXPORT std::int32_t zkfCreateStorage(const char* name)
{
    return on_storage("zkfCreateStorage", [&](StreamStorage& s) { return s.CreateStorage(name); });
}

PLATFORM_EXPORT vembly::StreamStorage* zkfcGetCurrentStorage()
{
    // The library state keeps ownership, so the pointer is good only until that storage is
    // replaced or reset.
    return state().storage.get();
}

PLATFORM_EXPORT vembly::DiskCopy* DataPtr(vembly::StreamStorage* storage)
{
    // Works on the storage passed in, not on the one in the library state; null gives null.
    return guarded<vembly::DiskCopy*>("DataPtr", [&] { return storage ? storage->DataPtr() : nullptr; });
}

PLATFORM_EXPORT std::int32_t zksCopyStorage(const char* dest_file, const char* source_path, const char* dest_path)
{
    return guarded<std::int32_t>("zksCopyStorage", [&]() -> std::int32_t {
        StreamStorage* own = state().storage.get();
        if (!state().initialised || !own)
            return 0;
        // Open mode, so the destination file must already exist. The object is local: each early
        // return below drops its tree and leaves the file as it was.
        StreamStorage dest(false);
        if (!dest_file || !dest.Open(dest_file)) {
            platform::trace(file_not_available);
            return 0;
        }
        // Both sides are moved here: the library's own storage stays at the source path
        // afterwards, and missing destination storages are made in memory.
        if (!own->Go(source_path) || !dest.GoCreatePath(dest_path)) {
            platform::trace(storage_error);
            return 0;
        }
        platform::CfbNode* from = own->CurrentStorage();
        platform::CfbNode* to = dest.CurrentStorage();
        if (!from || !to) {
            platform::trace(storage_error);
            return 0;
        }
        to->merge_from(*from);
        // The merge has only changed the tree in memory; this commit writes the destination file.
        return dest.Commit() ? 1 : 0;
    });
}

PLATFORM_EXPORT std::int32_t zksDupStorage(const char* source_path, const char* dest_path)
{
    return guarded<std::int32_t>("zksDupStorage", [&]() -> std::int32_t {
        StreamStorage* own = state().storage.get();
        if (!state().initialised || !own)
            return 0;
        // The source is copied before the destination path is made, so that
        // either may lie inside the other.
        if (!own->Go(source_path) || !own->CurrentStorage()) {
            platform::trace(storage_error);
            return 0;
        }
        // With source A and destination A\B, the copy is taken before a missing B is made, so B
        // does not receive itself.
        const std::unique_ptr<platform::CfbNode> copy = own->CurrentStorage()->clone();
        if (!own->GoCreatePath(dest_path) || !own->CurrentStorage()) {
            platform::trace(storage_error);
            return 0;
        }
        // Changes the open tree only. Unlike zksCopyStorage there is no commit here, so the result
        // reaches the disk with the library's next one.
        own->CurrentStorage()->merge_from(*copy);
        return 1;
    });
}

PLATFORM_EXPORT std::int32_t zksStorageDefrag(const char* file_name)
{
    return guarded<std::int32_t>("zksStorageDefrag", [&]() -> std::int32_t {
        // Refused while the library is initialised; the work is done by a separate object, not by
        // the one in the state.
        if (state().initialised || !file_name)
            return 0;
        StreamStorage scratch(false);
        return scratch.StorageDefrag(file_name) ? 1 : 0;
    });
}

PLATFORM_EXPORT std::int32_t zksGetFileName(char* name)
{
    return guarded<std::int32_t>("zksGetFileName", [&]() -> std::int32_t {
        if (!state().has_name || !name)
            return 0;
        // The extra byte is the NUL: a name of 5 characters copies 6 bytes. No length is passed,
        // so the caller's buffer must have room for the whole name.
        std::memcpy(name, state().file_name.c_str(), state().file_name.size() + 1);
        return 1;
    });
}
