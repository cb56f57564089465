// Entry points of libvembly: one transacted compound file per process.
//
// Callers hold no interfaces: they name the file once, connect, and then name
// storages and streams by backslash paths ("step\step0\wpiece\solid.sd3").
// Strings are NUL-terminated ANSI texts in code page 1251; results are 1 for
// success and 0 for failure unless a line says otherwise.  Paths have at most
// 9 parts (8 storages and a stream) of at most 30 characters, 319 in all;
// longer ones are refused with 0.  Name buffers filled by the library hold 32
// bytes (31 characters and the NUL).  No function throws.
//
// File functions (module state: initialised, file name, connected, storage
// object):
//   zkfInit(name)        closes what is open without committing (traced as
//                        "Init vembly wthout closing"), initialises, then as
//                        zkfSwitchFile.
//   zkfSwitchFile(name)  0 when not initialised; a null name changes nothing
//                        and gives 1; otherwise forgets the open file without
//                        committing, keeps the name, prepares an object that
//                        opens an existing file, clears the connected flag.
//   zkfCreateFile(name)  as zkfSwitchFile, but the object creates the file and
//                        the connected flag stays as it was.
//   zkfConnect()         opens or creates the file (a connection still open is
//                        reverted first, traced as "Connect vembly wthout
//                        disconnect").  A file that cannot be opened is traced
//                        as "Файл NAME не доступен или поврежден. " followed by
//                        the reason (for a damaged file the first defect found),
//                        and the next zkfConnect tries again to open it.
//   zkfCommit()          writes every change and closes the file; the file is
//                        replaced atomically.  0 when not connected or when the
//                        write fails (a full disk): the file and the connection
//                        then stay as they were, and a retry may succeed.
//   zkfRevert()          drops every change and closes the file.
//   zkfDeinit()          closes without committing and forgets the name.
//
// Stream functions (0 without a storage object):
//   zkfSelectStream(path)     the stream of the path, creating missing storages
//                             and the stream; position 0.  0 when a storage of
//                             the stream's name is there.
//   zkfGetStreamLen()         its size (low 32 bits).
//   zkfReadStream(buf, n)     bytes read from the position.
//   zkfWriteStream(buf, n)    writes at the position and ends the stream after
//                             the last byte written; a count below 1 gives 0.
//   zkfSeekStream(off, from)  from 0 the start, 1 the position, 2 the end.
//   zkfUnSelectStream()       releases the stream (and its disk copy), back to
//                             the root; 1 whenever there is a storage object.
//
// Navigation and maintenance: see vembly/stream_storage.hpp for the levels.
//   zksGo(path), zksGoRoot(), zksGoUp(), zksGoDown(name), zksGoInto(name),
//   zksGoRight(), zksGoNext(buf), zksGetFirstStreamPosition(),
//   zksGetNextStreamName(unused, buf), zkfDeleteStream(path),
//   zksDeleteElement(path) (0 when a storage of the path had to be made),
//   zkfCreateStorage(name), zkfcGetCurrentStorage(), DataPtr(storage),
//   zksCopyStorage(file, from, to) (into another existing file, committed
//   there), zksDupStorage(from, to) (within the file, in memory; a stream of
//   the same name is replaced, a storage merged), zksStorageDefrag(file) (only
//   while not initialised; rewrites the file through the atomic commit),
//   zksGetFileName(buf).
#pragma once

#include "platform/export.hpp"

#include <cstdint>
#include <string>

namespace vembly {

class StreamStorage;

// A plain file holding the bytes of the selected stream, open for reading and
// writing and positioned after the bytes; owned by the storage object.
struct DiskCopy {
    int fd = -1;
    std::string path;
    std::string directory;
};

}  // namespace vembly

PLATFORM_EXPORT std::int32_t zkfInit(const char* file_name);
PLATFORM_EXPORT std::int32_t zkfSwitchFile(const char* file_name);
PLATFORM_EXPORT std::int32_t zkfCreateFile(const char* file_name);
PLATFORM_EXPORT std::int32_t zkfConnect();
PLATFORM_EXPORT std::int32_t zkfCommit();
PLATFORM_EXPORT std::int32_t zkfRevert();
PLATFORM_EXPORT std::int32_t zkfDeinit();

PLATFORM_EXPORT std::int32_t zkfSelectStream(const char* path);
PLATFORM_EXPORT std::int32_t zkfUnSelectStream();
PLATFORM_EXPORT std::uint32_t zkfGetStreamLen();
PLATFORM_EXPORT std::uint32_t zkfReadStream(void* buffer, std::uint32_t count);
PLATFORM_EXPORT std::int32_t zkfWriteStream(const void* buffer, std::int32_t count);
PLATFORM_EXPORT std::int32_t zkfSeekStream(std::int32_t offset, std::uint32_t origin);
PLATFORM_EXPORT std::int32_t zkfSeekToBeginStream();
PLATFORM_EXPORT std::int32_t zkfSeekToEndStream();

PLATFORM_EXPORT std::int32_t zkfDeleteStream(const char* path);
PLATFORM_EXPORT std::int32_t zkfCreateStorage(const char* name);
PLATFORM_EXPORT vembly::StreamStorage* zkfcGetCurrentStorage();
PLATFORM_EXPORT vembly::DiskCopy* DataPtr(vembly::StreamStorage* storage);

PLATFORM_EXPORT std::int32_t zksGo(const char* path);
PLATFORM_EXPORT std::int32_t zksGoRoot();
PLATFORM_EXPORT std::int32_t zksGoUp();
PLATFORM_EXPORT std::int32_t zksGoDown(const char* name);
PLATFORM_EXPORT std::int32_t zksGoInto(const char* name);
PLATFORM_EXPORT std::int32_t zksGoRight();
PLATFORM_EXPORT std::int32_t zksGoNext(char* name);
PLATFORM_EXPORT std::int32_t zksGetFirstStreamPosition();
PLATFORM_EXPORT std::int32_t zksGetNextStreamName(std::int32_t position, char* name);
PLATFORM_EXPORT std::int32_t zksDeleteElement(const char* path);
PLATFORM_EXPORT std::int32_t zksCopyStorage(const char* dest_file, const char* source_path, const char* dest_path);
PLATFORM_EXPORT std::int32_t zksDupStorage(const char* source_path, const char* dest_path);
PLATFORM_EXPORT std::int32_t zksStorageDefrag(const char* file_name);
PLATFORM_EXPORT std::int32_t zksGetFileName(char* name);
