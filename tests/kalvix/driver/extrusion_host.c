/* A plain C host of the extrusion calculation, as an outside program runs
 * one: it loads libkalvix with dlopen, finds RUNCPP by its plain name and
 * makes its calls, one after another in the one process, each with every
 * argument in a variable of its own.
 *
 *   extrusion_host LIBRARY CALL [-- CALL ...]
 *   CALL:  STATE TASK CONTOUR [NAME=VALUE ...]
 *
 * STATE is argument 3 (below 100 prepares, 100 or more calculates), TASK the
 * task name (the result storage), CONTOUR the cross-section contour file.
 * NAME=VALUE pairs set the other arguments of that call: type (2), heat (0),
 * v (10), tw (20), tt (20), heat_length (0), t3 (0), friction (0), top (30),
 * tool1 (0), r14 (0), middle (0), r16 (0), sigma (0), tool2, tool3, tool4,
 * a21, a22, a23 (0), and k, the shear flow stress of the host's table
 * (57.735; a value of 0 passes no table).  The table is constant, two points
 * on each axis, unless table=V1,V2,... gives its values (and so its length)
 * and counts=NE,NR,NT the axis counts of its header.  fsize=BYTES limits the
 * size of the files that the process writes from this call on (a later
 * fsize may raise it again).
 *
 * Before each call it writes "call N" on standard error; after it, "result R
 * state S" on standard output.  Ends with status 0 when every RUNCPP returned
 * 0. */
#include <dlfcn.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

typedef int32_t (*runcpp_fn)(int32_t*, const int32_t*, int32_t*, const void*, const void*, const double*,
                             const double*, const double*, const double*, const double*, const double*,
                             const double*, const double*, const double*, const double*, const double*,
                             const double*, const double*, const double*, const double*, const double*,
                             const double*, const double*, const char*, int32_t, const char*, int32_t,
                             const int32_t*, const int32_t*, const double*, const double*, const double*,
                             const double*);

struct named {
    const char* name;
    double value;
};

enum { max_table = 4096 };

/* Reads up to `room` comma-separated reals of `text` into `out`; their count. */
static int read_list(const char* text, double* out, int room)
{
    int n = 0;
    while (n < room) {
        char* end = NULL;
        const double v = strtod(text, &end);
        if (end == text)
            break;
        out[n++] = v;
        if (*end != ',')
            break;
        text = end + 1;
    }
    return n;
}

/* One call from argv[first] to argv[last - 1]; 0 when RUNCPP returned 0,
 * 1 when it returned something else, 2 for a call it does not understand. */
static int run_call(runcpp_fn runcpp, char** argv, int first, int last)
{
    if (last - first < 3) {
        fprintf(stderr, "extrusion_host: a call needs STATE TASK CONTOUR\n");
        return 2;
    }
    /* Arguments 6 to 23 in their order, then the others. */
    struct named values[] = {
        {"v", 10.0},     {"tw", 20.0},   {"tt", 20.0},     {"heat_length", 0.0}, {"t3", 0.0},
        {"friction", 0}, {"top", 30.0},  {"tool1", 0.0},   {"r14", 0.0},         {"middle", 0.0},
        {"r16", 0.0},    {"sigma", 0.0}, {"tool2", 0.0},   {"tool3", 0.0},       {"tool4", 0.0},
        {"a21", 0.0},    {"a22", 0.0},   {"a23", 0.0},     {"type", 2.0},        {"heat", 0.0},
        {"k", 57.735},   {"fsize", 0.0},
    };
    const int count = (int)(sizeof values / sizeof values[0]);
    static double table[max_table];
    int table_given = -1;
    double counts[3] = {2.0, 2.0, 2.0};
    for (int a = first + 3; a < last; ++a) {
        const char* eq = strchr(argv[a], '=');
        int found = 0;
        if (eq != NULL && strncmp(argv[a], "table=", 6) == 0) {
            table_given = read_list(eq + 1, table, max_table);
            found = 1;
        } else if (eq != NULL && strncmp(argv[a], "counts=", 7) == 0) {
            found = read_list(eq + 1, counts, 3) == 3;
        }
        for (int i = 0; eq != NULL && i < count; ++i)
            if (strlen(values[i].name) == (size_t)(eq - argv[a]) &&
                strncmp(values[i].name, argv[a], (size_t)(eq - argv[a])) == 0) {
                values[i].value = atof(eq + 1);
                found = 1;
            }
        if (!found) {
            fprintf(stderr, "extrusion_host: unknown argument %s\n", argv[a]);
            return 2;
        }
    }
    if (values[21].value > 0.0) {
        /* the soft limit only, which a later call may raise again */
        struct rlimit limit;
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = (rlim_t)values[21].value;
        if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max)
            limit.rlim_cur = limit.rlim_max;
        signal(SIGXFSZ, SIG_IGN); /* a write past the limit fails instead */
        setrlimit(RLIMIT_FSIZE, &limit);
    }

    int32_t result = 7;
    int32_t process_type = (int32_t)values[18].value;
    int32_t state = atoi(argv[first]);
    int32_t unused = 0;
    int32_t heat = (int32_t)values[19].value; /* a 32-bit logical */
    double real[18];
    for (int i = 0; i < 18; ++i)
        real[i] = values[i].value;
    const double k = values[20].value;
    int32_t header[7] = {0, 0, 0, 0, (int32_t)counts[0], (int32_t)counts[1], (int32_t)counts[2]};
    int32_t table_length = 0;
    if (table_given >= 0) {
        table_length = table_given;
    } else if (k > 0.0) {
        /* strain, strain rate and temperature axes, then the eight values */
        const double constant[14] = {0.0, 100.0, 1.0e-4, 1.0e5, 0.0, 2000.0, k, k, k, k, k, k, k, k};
        memcpy(table, constant, sizeof constant);
        table_length = 14;
    }
    /* the built-in materials' specific heat, conductivity and density */
    double heat1 = 896.0, heat3 = 75.0, heat2 = 2000.0;
    const char* task = argv[first + 1];
    const char* contour = argv[first + 2];

    const int32_t rc = runcpp(&result, &process_type, &state, &unused, &heat, &real[0], &real[1], &real[2],
                              &real[3], &real[4], &real[5], &real[6], &real[7], &real[8], &real[9], &real[10],
                              &real[11], &real[12], &real[13], &real[14], &real[15], &real[16], &real[17], task,
                              (int32_t)strlen(task), contour, (int32_t)strlen(contour), header, &table_length,
                              table, &heat1, &heat3, &heat2);
    printf("result %d state %d\n", (int)result, (int)state);
    fflush(stdout);
    return rc == 0 ? 0 : 1;
}

int main(int argc, char** argv)
{
    if (argc < 5) {
        fprintf(stderr, "usage: extrusion_host LIBRARY STATE TASK CONTOUR [NAME=VALUE ...] [-- STATE ...]\n");
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "extrusion_host: %s\n", dlerror());
        return 2;
    }
    runcpp_fn runcpp = (runcpp_fn)dlsym(library, "RUNCPP");
    if (runcpp == NULL) {
        fprintf(stderr, "extrusion_host: no RUNCPP in %s\n", argv[1]);
        return 2;
    }

    int status = 0;
    int calls = 0;
    for (int first = 2; first < argc;) {
        int last = first;
        while (last < argc && strcmp(argv[last], "--") != 0)
            ++last;
        fprintf(stderr, "call %d\n", ++calls);
        fflush(stderr);
        const int rc = run_call(runcpp, argv, first, last);
        if (rc == 2)
            return 2;
        status |= rc;
        first = last + 1;
    }
    return status;
}
