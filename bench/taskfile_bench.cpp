// The task stores: a workpiece of growing size (wedge blocks of 400 to 50,000
// wedges with the sample task) stored and loaded through the binary task file,
// the result storage and the text task file.
//
// Per store: the bytes, the time of the store, the time of its encoding alone
// (the bytes made in memory, no file), and the peer: the same bytes written
// with plain fwrite over the previous file (for the result storage also with
// an fsync, since its commit syncs the file and its folder).  The ratio
// store / plain write is the figure to watch (target: within 3 at 20,000
// wedges).  Per load: the time of the read, and for the result storage the
// rebuild of the surface data that follows it (TOPOL_3D, CALC_KON_EL,
// EXTRUD_PAR, NORM_NDS).
//
// Each time is the median of several runs.  Works in the current folder.
#include "bench/bench_measure.hpp"
#include "kalvix/elements/task_defaults.hpp"
#include "kalvix/exports.hpp"
#include "kalvix/taskfile/result_storage.hpp"
#include "kalvix/taskfile/task_bin.hpp"
#include "kalvix/taskfile/task_text.hpp"
#include "kalvix/taskfile/taskfile_state.hpp"
#include "support/task_models.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace kalvix::taskfile;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class F>
double timed(int runs, F f)
{
    std::vector<double> t;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = Clock::now();
        f();
        t.push_back(bench::seconds_since(t0));
    }
    return median(t);
}

std::string file_bytes(const char* path)
{
    std::string bytes;
    if (std::FILE* f = std::fopen(path, "rb")) {
        char buf[1 << 16];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            bytes.append(buf, n);
        std::fclose(f);
    }
    return bytes;
}

void plain_write(const std::string& bytes, bool sync)
{
    std::FILE* f = std::fopen("plain.bin", "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fflush(f);
    if (sync)
        fsync(fileno(f));
    std::fclose(f);
}

}  // namespace

int main()
{
    const auto& tables = testing_support::task_element_tables();
    const struct {
        int nx, ny, nz;
    } sizes[] = {{10, 10, 2}, {25, 25, 4}, {50, 50, 4}, {50, 50, 10}};

    std::printf("binary task file\n");
    std::printf("%8s %8s %10s %10s %10s %10s %6s %10s\n", "wedges", "nodes", "bytes", "store s", "encode s",
                "fwrite s", "ratio", "load s");
    std::vector<std::string> rs_lines;
    std::vector<std::string> text_lines;
    for (const auto& s : sizes) {
        ExtrusionTask task = testing_support::sample_task(5, 1000);
        Mesh3D mesh = testing_support::box_model(s.nx, s.ny, s.nz);
        const int runs = mesh.grid.elemCount > 30000 ? 5 : 11;

        task.task_name = "bench.tk3";
        task.host_storage = 0;
        const double store_bin = timed(runs, [&] { WRITE_TASK_BIN(task, mesh); });
        const double encode_bin = timed(runs, [&] {
            ByteSink sink;
            BinaryWriteChannel io(sink);
            task_file(io, task, mesh);
        });
        const std::string bin = file_bytes("bench.tk3");
        const double plain_bin = timed(runs, [&] { plain_write(bin, false); });
        const double load_bin = timed(runs, [&] {
            ExtrusionTask t = task;
            Mesh3D m;
            READ_TASK_BIN(t, m);
        });
        std::printf("%8d %8d %10zu %10.4f %10.4f %10.4f %6.2f %10.4f\n", mesh.grid.elemCount, mesh.grid.nodeCount,
                    bin.size(), store_bin, encode_bin, plain_bin, store_bin / plain_bin, load_bin);

        task.task_name = "bench.txt";
        const double store_txt = timed(runs, [&] { WRITE_TASK_TXT(task, mesh); });
        const double encode_txt = timed(runs, [&] {
            if (task_text(task, mesh).empty())
                std::printf("nothing encoded\n");
        });
        const std::string txt = file_bytes("bench.txt");
        const double plain_txt = timed(runs, [&] { plain_write(txt, false); });
        const double load_txt = timed(runs, [&] {
            ExtrusionTask t = task;
            Mesh3D m;
            READ_TASK_TXT(t, m);
        });
        char text_line[200];
        std::snprintf(text_line, sizeof text_line, "%8d %10zu %10.4f %10.4f %10.4f %6.2f %10.4f %6.1f",
                      mesh.grid.elemCount, txt.size(), store_txt, encode_txt, plain_txt, store_txt / plain_txt,
                      load_txt, load_txt / load_bin);
        text_lines.push_back(text_line);

        task.task_name = "bench.res";
        task.host_storage = 1;
        const double store_rs = timed(runs, [&] { WRITE_RESULT_STORAGE("bench.res", mesh, task, tables.FR_WEDGE15); });
        const std::string rs = file_bytes("bench.res");
        const double encode_rs = timed(runs, [&] {
            std::size_t n = encode_solid(mesh).bytes().size() + encode_shell(mesh, tables.FR_WEDGE15).bytes().size();
            for (std::int32_t f = 1; f <= 8; ++f)
                n += encode_node_field(mesh, f).bytes().size();
            n += encode_status(mesh).bytes().size() + encode_inp(task).bytes().size() +
                 encode_str(task).bytes().size() + encode_mat(task).bytes().size() +
                 encode_grids(task).bytes().size() + encode_integral(task).bytes().size() +
                 encode_sect(task).bytes().size();
            if (n == 0)
                std::printf("nothing encoded\n");
        });
        const double plain_rs = timed(runs, [&] { plain_write(rs, false); });
        const double synced_rs = timed(runs, [&] { plain_write(rs, true); });
        const double read_rs = timed(runs, [&] {
            ExtrusionTask t = task;
            Mesh3D m;
            READ_RESULT_STORAGE("bench.res", m, t, tables.FR_WEDGE15);
        });
        const double load_rs = timed(runs, [&] {
            ExtrusionTask t = task;
            Mesh3D m;
            READ_TK3(t, m, tables.FR_WEDGE15, tables.FR_TETRA10);
        });
        char line[200];
        std::snprintf(line, sizeof line, "%8d %10zu %10.4f %10.4f %10.4f %10.4f %6.2f %6.2f %10.4f %10.4f",
                      mesh.grid.elemCount, rs.size(), store_rs, encode_rs, plain_rs, synced_rs, store_rs / synced_rs,
                      store_rs / plain_rs, read_rs, load_rs);
        rs_lines.push_back(line);
    }
    std::printf("\nresult storage (ratio 1: to fwrite + fsync, ratio 2: to fwrite alone; load: read and rebuild)\n");
    std::printf("%8s %10s %10s %10s %10s %10s %6s %6s %10s %10s\n", "wedges", "bytes", "store s", "encode s",
                "fwrite s", "+fsync s", "ratio1", "ratio2", "read s", "load s");
    for (const auto& l : rs_lines)
        std::printf("%s\n", l.c_str());
    std::printf("\ntext task file (load ratio: to the binary load)\n");
    std::printf("%8s %10s %10s %10s %10s %6s %10s %6s\n", "wedges", "bytes", "store s", "encode s", "fwrite s", "ratio",
                "load s", "ratio");
    for (const auto& l : text_lines)
        std::printf("%s\n", l.c_str());
    std::remove("bench.tk3");
    std::remove("bench.txt");
    std::remove("bench.res");
    std::remove("plain.bin");
    for (const char* f : {"visual.tmp", "fem.tmp", "task.01", "task.bar"})
        std::remove(f);
    return 0;
}
