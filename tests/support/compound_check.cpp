/*
 * Turns the elements of a compound file into a flat map from path to contents and back, and lets
 * outside programs confirm that a file holds a given tree. The nodes are walked recursively to
 * fill such a map, and the same map can be written out as nodes or as folders. Both outside checks
 * go through run_capture and return an empty string for a match.
 */
#include "support/compound_check.hpp"

#include "platform/codepage.hpp"

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <vector>

namespace testing_support {

namespace {

// Wraps the text in single quotes for the shell. A quote inside it closes the string, adds an
// escaped quote and opens the string again.
std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Walks depth first and hands the path down with a slash at its end, so solid.sd3 below step/step0
// gets the key step/step0/solid.sd3. The starting storage itself gets no entry.
void collect(const platform::CfbNode& storage, const std::string& prefix, TreeContents& out)
{
    for (const auto& c : storage.children) {
        const std::string path = prefix + utf8(c->name);
        if (c->storage) {
            out[path] = storage_mark;
            collect(*c, path + "/", out);
        } else {
            std::string bytes(static_cast<std::size_t>(c->stream.size()), '\0');
            // Cut to the count that read returns, so that a short read shows as missing bytes and
            // not as trailing zeros.
            bytes.resize(c->stream.read(0, bytes.data(), bytes.size()));
            out[path] = bytes;
        }
    }
}

}  // namespace

std::string utf8(const std::u16string& text)
{
    return platform::utf16_to_utf8(text);
}

std::u16string utf16(const std::string& utf8_text)
{
    return platform::utf8_to_utf16(utf8_text);
}

std::string run_capture(const std::string& command, int& status)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return out;
    }
    std::array<char, 65536> buf;
    std::size_t n;
    // The pipe is read to its end before pclose, so a command with much output can finish writing.
    // Appending by length keeps zero bytes.
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0)
        out.append(buf.data(), n);
    const int raw = ::pclose(pipe);
    // A shell ended by a signal has no exit status and gives -1, as a failed popen does.
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

TreeContents tree_contents(const platform::CfbNode& root)
{
    TreeContents out;
    collect(root, "", out);
    return out;
}

std::vector<std::string> differing_paths(const TreeContents& a, const TreeContents& b)
{
    std::vector<std::string> paths;
    for (const auto& [path, content] : a) {
        const auto other = b.find(path);
        if (other == b.end() || other->second != content)
            paths.push_back(path);
    }
    // The first loop has already judged the paths of a, so only those missing from it are added,
    // after the others.
    for (const auto& [path, content] : b)
        if (!a.count(path))
            paths.push_back(path);
    return paths;
}

TreeContents read_tree(const std::filesystem::path& file, std::string* defect)
{
    std::string why;
    const auto cf = platform::CompoundFile::read(file.string(), why);
    if (defect)
        *defect = why;
    // A refused file gives an empty tree, just as a file without elements does; a caller needs the
    // defect text to tell them apart.
    return cf ? tree_contents(cf->root()) : TreeContents{};
}

void write_tree_as_folders(const TreeContents& tree, const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    for (const auto& [path, content] : tree) {
        if (content == storage_mark) {
            std::filesystem::create_directories(folder / path);
        } else {
            // The tree may name a stream without listing the storages above it, so the parents are
            // made here too.
            std::filesystem::create_directories((folder / path).parent_path());
            std::ofstream(folder / path, std::ios::binary) << content;
        }
    }
}

void add_tree(platform::CfbNode& root, const TreeContents& tree)
{
    for (const auto& [path, content] : tree) {
        platform::CfbNode* at = &root;
        std::size_t from = 0;
        // For step/step0/solid.sd3 the loop finds or creates step, then step0, and moves down each
        // time. Afterwards from stands at solid.sd3, the last part, which is handled below.
        for (std::size_t cut; (cut = path.find('/', from)) != std::string::npos; from = cut + 1) {
            const std::u16string part = utf16(path.substr(from, cut - from));
            platform::CfbNode* next = at->find(part);
            at = next ? next : at->create(part, true);
        }
        const std::u16string last = utf16(path.substr(from));
        if (content == storage_mark) {
            // The storage may be there already, and then it is kept with its children.
            if (!at->find(last))
                at->create(last, true);
        } else {
            at->create(last, false)->stream.write_and_cut(0, content.data(), content.size());
        }
    }
}

std::string olefile_check(const std::filesystem::path& file, const TreeContents& tree)
{
    const std::filesystem::path folder = file.string() + ".expected";
    // Files left by an earlier run would count as elements that the tree does not have.
    std::filesystem::remove_all(folder);
    write_tree_as_folders(tree, folder);
    int status = 0;
    const std::string out = run_capture("/usr/bin/python3 " + quoted(SUPPORT_DIR "/olefile_check.py") + " " +
                                            quoted(file.string()) + " " + quoted(folder.string()) + " 2>&1",
                                        status);
    std::filesystem::remove_all(folder);
    // Standard error is joined to the output, so any text besides the ok line fails the check,
    // even with status 0.
    return status == 0 && out == "ok\n" ? std::string() : "olefile: " + out;
}

std::string gsf_check(const std::filesystem::path& file, const TreeContents& tree)
{
    int status = 0;
    const std::string listing = run_capture("gsf list " + quoted(file.string()) + " 2>&1", status);
    if (status != 0)
        return "gsf list failed: " + listing;
    // Lines: "d  SIZE NAME" for storages, "f  [DATE TIME]  SIZE PATH" for streams.
    TreeContents listed;
    std::istringstream lines(listing);
    std::string line;
    std::getline(lines, line);  // the file name
    std::vector<std::string> streams;
    while (std::getline(lines, line)) {
        if (line.empty())
            continue;
        // The path is taken from after the last blank, so the names in the tree must not contain
        // blanks.
        const std::string path = line.substr(line.rfind(' ') + 1);
        // gsf lists a storage without elements as an empty file.
        const auto wanted = tree.find(path);
        const bool empty_storage = wanted != tree.end() && wanted->second == storage_mark;
        if (path == "*root*")
            continue;
        if (line[0] == 'd' || (line[0] == 'f' && empty_storage))
            listed[path] = storage_mark;
        else if (line[0] == 'f')
            streams.push_back(path);
    }
    std::string cat_command = "gsf cat " + quoted(file.string());
    std::string expected_cat;
    for (const std::string& s : streams) {
        cat_command += " " + quoted(s);
        // Only the key matters here: the paths are compared first, and the bytes later through gsf
        // cat.
        listed[s] = "";
    }
    std::set<std::string> wanted_paths, listed_paths;
    for (const auto& [p, c] : tree)
        wanted_paths.insert(p);
    for (const auto& [p, c] : listed)
        listed_paths.insert(p);
    if (wanted_paths != listed_paths)
        return "gsf list gives other elements:\n" + listing;
    // The path sets are equal at this point, so at finds every stream. The contents are joined in
    // listing order, the order in which the command names the paths.
    for (const std::string& s : streams)
        expected_cat += tree.at(s);
    if (streams.empty())
        return "";
    const std::string cat = run_capture(cat_command, status);
    if (status != 0 || cat != expected_cat)
        return "gsf cat gives other bytes";
    return "";
}

}  // namespace testing_support
