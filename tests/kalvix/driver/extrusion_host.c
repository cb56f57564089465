/* A plain C host of the extrusion calculation, as an outside program runs
 * one: it loads libkalvix with dlopen, finds RUNCPP by its plain name and
 * makes one call with every argument in a variable of its own.
 *
 *   extrusion_host LIBRARY STATE TASK CONTOUR [NAME=VALUE ...]
 *
 * STATE is argument 3 (below 100 prepares, 100 or more calculates), TASK the
 * task name (the result storage), CONTOUR the cross-section contour file.
 * NAME=VALUE pairs set the other arguments: type (2), heat (0), v (10), tw
 * (20), tt (20), heat_length (0), t3 (0), friction (0), top (30), tool1 (0),
 * r14 (0), middle (0), r16 (0), sigma (0), tool2, tool3, tool4, a21, a22,
 * a23 (0), and k, the shear flow stress of the host's table (57.735; a value
 * of 0 passes no table).  The table is constant: two points on each axis.
 *
 * Prints "result R state S" and ends with status 0 when RUNCPP returned 0. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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

int main(int argc, char** argv)
{
    if (argc < 5) {
        fprintf(stderr, "usage: extrusion_host LIBRARY STATE TASK CONTOUR [NAME=VALUE ...]\n");
        return 2;
    }
    /* Arguments 6 to 23 in their order, then the others. */
    struct named values[] = {
        {"v", 10.0},     {"tw", 20.0},   {"tt", 20.0},     {"heat_length", 0.0}, {"t3", 0.0},
        {"friction", 0}, {"top", 30.0},  {"tool1", 0.0},   {"r14", 0.0},         {"middle", 0.0},
        {"r16", 0.0},    {"sigma", 0.0}, {"tool2", 0.0},   {"tool3", 0.0},       {"tool4", 0.0},
        {"a21", 0.0},    {"a22", 0.0},   {"a23", 0.0},     {"type", 2.0},        {"heat", 0.0},
        {"k", 57.735},
    };
    const int count = (int)(sizeof values / sizeof values[0]);
    for (int a = 5; a < argc; ++a) {
        const char* eq = strchr(argv[a], '=');
        int found = 0;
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

    int32_t result = 7;
    int32_t process_type = (int32_t)values[18].value;
    int32_t state = atoi(argv[2]);
    int32_t unused = 0;
    int32_t heat = (int32_t)values[19].value; /* a 32-bit logical */
    double real[18];
    for (int i = 0; i < 18; ++i)
        real[i] = values[i].value;
    const double k = values[20].value;
    int32_t header[7] = {0, 0, 0, 0, 2, 2, 2};
    int32_t table_length = k > 0.0 ? 14 : 0;
    /* strain, strain rate and temperature axes, then the eight values */
    double table[14] = {0.0, 100.0, 1.0e-4, 1.0e5, 0.0, 2000.0, k, k, k, k, k, k, k, k};
    /* the built-in materials' specific heat, conductivity and density */
    double heat1 = 896.0, heat3 = 75.0, heat2 = 2000.0;
    const char* task = argv[3];
    const char* contour = argv[4];

    const int32_t rc = runcpp(&result, &process_type, &state, &unused, &heat, &real[0], &real[1], &real[2],
                              &real[3], &real[4], &real[5], &real[6], &real[7], &real[8], &real[9], &real[10],
                              &real[11], &real[12], &real[13], &real[14], &real[15], &real[16], &real[17], task,
                              (int32_t)strlen(task), contour, (int32_t)strlen(contour), header, &table_length,
                              table, &heat1, &heat3, &heat2);
    printf("result %d state %d\n", (int)result, (int)state);
    return rc == 0 ? 0 : 1;
}
