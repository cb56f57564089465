/*
 * Supplies the names of the result functions, from a file when it can be read and starts with a
 * usable count, else from the built-in list. Problems in the content become warnings in the result
 * instead of failures. Names are taken in file order, so a name's position decides which function
 * it belongs to.
 */
#include "skolvar/core/function_names.hpp"

#include "platform/text_cursor.hpp"
#include "platform/whole_file.hpp"

#include <utility>

namespace skolvar {

const std::vector<std::string>& builtin_function_names()
{
    static const std::vector<std::string> names{"Vx", "Vy", "Vz", "Ti", "T",  "Def", "EpsX", "EpsY",
                                                "EpsZ", "H", "S0", "Sx", "Sy", "Sz",  "M"};
    return names;
}

FunctionNames read_function_names(const std::filesystem::path& file)
{
    FunctionNames result;
    std::string text;
    if (platform::read_whole_file(file, text) != platform::WholeFile::read) {
        // An unreadable file counts as normal: the built-in names apply without a warning.
        result.names = builtin_function_names();
        return result;
    }
    const std::string shown = file.filename().string();
    platform::TextCursor cursor(std::move(text));
    const auto first = cursor.next_item();
    const auto count = first ? platform::parse_int(*first) : std::nullopt;
    if (!count || *count < 0) {
        result.warnings.push_back(shown + ": the file does not start with a count of names; the built-in names are used");
        result.names = builtin_function_names();
        return result;
    }
    // From here the file's names stand even if they run short; a count of 0 gives an empty list,
    // not the built-in names.
    result.from_file = true;
    int n = *count;
    if (n > max_function_names) {
        result.warnings.push_back(shown + ": " + std::to_string(n) + " names are more than " +
                                  std::to_string(max_function_names) + "; the first " +
                                  std::to_string(max_function_names) + " are used");
        // Lowered before the loop, so a later shortage is reported against the limit: a count of
        // 20 followed by 12 words gives "12 of its 15 names".
        n = max_function_names;
    }
    bool cut = false;
    for (int i = 0; i < n; ++i) {
        const auto item = cursor.next_item();
        if (!item) {
            result.warnings.push_back(shown + ": the file holds " + std::to_string(i) + " of its " +
                                      std::to_string(n) + " names");
            break;
        }
        std::string name(*item);
        if (name.size() > max_function_name_length) {
            name.resize(max_function_name_length);
            cut = true;
        }
        result.names.push_back(std::move(name));
    }
    // One warning covers however many names were cut.
    if (cut)
        result.warnings.push_back(shown + ": names longer than " + std::to_string(max_function_name_length) +
                                  " characters are cut to that length");
    return result;
}

}  // namespace skolvar
