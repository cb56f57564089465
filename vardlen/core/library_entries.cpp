#include "vardlen/core/library_entries.hpp"

namespace vardlen {

LibraryEntries linked_library_entries() { return LibraryEntries{&kalvix::contour::RINVOLA, &::TOLVEX, &::TOLVEXGRN}; }

LibraryEntries& library_entries()
{
    static LibraryEntries entries = linked_library_entries();
    return entries;
}

}  // namespace vardlen
