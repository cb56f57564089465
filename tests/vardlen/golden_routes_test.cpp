// The example routes computed by the program, byte for byte.
//
// Every file that `vardlen ROUTE --calc` writes for the bundled wire route,
// the tube route and the wire route with the grain model must keep the bytes
// recorded in tests/data/vardlen/golden/<route>/: "files.sha256" lists every
// file written with its SHA-256 digest (the format of sha256sum), and the
// smaller files are also kept whole beside it, so that a change shows its
// first differing line.  The printed table is kept as "stdout.txt", with the
// working folder in its last line written as "<folder>".
//
// After a change that is meant to alter the results, record them again with
//     RECORD_GOLDEN=1 ctest -R GoldenRoutes
// and review the difference of the test data before committing it.
#include "support/scratch_dir.hpp"

#include "exchange/iteration_log.hpp"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testing_support::read_bytes;

namespace {

// Files up to this size are kept whole in the test data.
constexpr std::uintmax_t kWholeFileLimit = 64 * 1024;

struct Route {
    const char* name;       // folder of the golden data
    const char* document;   // route document of examples/
    const char* options;    // further arguments of the batch run
    bool grain;             // the grain mesh goes into the folder too
};

void PrintTo(const Route& route, std::ostream* out) { *out << route.name; }

const Route kRoutes[] = {
    {"wire", "wire-5-pass.mvp", "", false},
    {"tube", "tube-3-pass.mvp", " --d0 16", false},
    {"micro", "wire-5-pass.mvp", " --micro", true},
};

std::string sha256(const std::string& bytes)
{
    return QCryptographicHash::hash(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                    QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

void write_file(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The line number (1-based) where two texts first differ, with both lines.
std::string first_difference(const std::string& expected, const std::string& actual)
{
    std::istringstream a(expected), b(actual);
    std::string la, lb;
    for (int line = 1;; ++line) {
        const bool more_a = static_cast<bool>(std::getline(a, la));
        const bool more_b = static_cast<bool>(std::getline(b, lb));
        if (!more_a && !more_b)
            return "the same lines, other line ends";
        if (!more_a || !more_b || la != lb)
            return "line " + std::to_string(line) + ": expected \"" + (more_a ? la : "<end>") + "\", got \"" +
                   (more_b ? lb : "<end>") + "\"";
    }
}

// The files of the folder except the inputs, name -> bytes.
std::map<std::string, std::string> outputs(const Route& route)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        if (name == route.document || name == "material.reo" || name == "gr2d.grd" || name == "err.txt")
            continue;
        files[name] = read_bytes(entry.path());
    }
    return files;
}

class GoldenRoutes : public testing::TestWithParam<Route> {};

TEST_P(GoldenRoutes, EveryFileKeepsItsBytes)
{
    const Route& route = GetParam();
    testing_support::ScratchDir dir;
    fs::copy_file(EXAMPLES_DIR "/material.reo", "material.reo");
    fs::copy_file(fs::path(EXAMPLES_DIR) / route.document, route.document);
    if (route.grain)
        fs::copy_file(EXAMPLES_DIR "/gr2d.grd", "gr2d.grd");
    const std::string command = std::string("'") + VARDLEN_PROGRAM + "' " + route.document + " --calc" +
                                route.options + " > stdout.txt 2> err.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << read_bytes("err.txt");
    // Every pass keeps its volume within 0.2 % (the solver logs' balance),
    // and nothing is said on the error stream.
    EXPECT_EQ(read_bytes("err.txt"), "");
    for (const auto& entry : fs::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("solver_", 0) != 0 || (route.grain && name == "solver_1.log"))
            continue;  // the grain steps write their own log over that of pass 1
        exchange::IterationLogEnd end;
        std::string error;
        ASSERT_TRUE(exchange::read_iteration_log(name, end, error)) << error;
        EXPECT_LT(end.volumeDifference, 0.2) << name;
    }

    // The folder's own name does not belong to the result.
    std::string printed = read_bytes("stdout.txt");
    const std::string folder = dir.path().string();
    for (std::size_t at; (at = printed.find(folder)) != std::string::npos;)
        printed.replace(at, folder.size(), "<folder>");
    write_file("stdout.txt", printed);

    const std::map<std::string, std::string> files = outputs(route);
    const fs::path golden = testing_support::data_file(std::string("vardlen/golden/") + route.name);

    if (std::getenv("RECORD_GOLDEN")) {
        fs::remove_all(golden);
        fs::create_directories(golden);
        std::ofstream list(golden / "files.sha256");
        for (const auto& [name, bytes] : files) {
            list << sha256(bytes) << "  " << name << "\n";
            if (bytes.size() <= kWholeFileLimit)
                write_file(golden / name, bytes);
        }
        GTEST_SKIP() << "recorded " << files.size() << " files in " << golden;
    }

    std::map<std::string, std::string> digests;
    std::ifstream list(golden / "files.sha256");
    ASSERT_TRUE(list) << golden / "files.sha256";
    for (std::string digest, name; list >> digest >> name;)
        digests[name] = digest;

    for (const auto& [name, digest] : digests)
        EXPECT_TRUE(files.count(name)) << name << " is not written";
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const auto recorded = digests.find(name);
        if (recorded == digests.end()) {
            ADD_FAILURE() << name << " is written but not recorded";
            continue;
        }
        if (sha256(bytes) == recorded->second)
            continue;
        const fs::path whole = golden / name;
        if (fs::exists(whole))
            ADD_FAILURE() << name << " differs: " << first_difference(read_bytes(whole), bytes);
        else
            ADD_FAILURE() << name << " differs (" << bytes.size() << " bytes)";
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, GoldenRoutes, testing::ValuesIn(kRoutes),
                         [](const testing::TestParamInfo<Route>& info) { return std::string(info.param.name); });

}  // namespace
