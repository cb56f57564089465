#!/usr/bin/env python3
"""Writes visual.tmp: one drawing pass of a 2 mm wire drawn to 1.7 mm, laid out
as the drawing application writes its viewer files (workpiece, die and
material-line grid), on coarse meshes so that the file stays small.

Run from this folder: python3 make_visual.py > visual.tmp
"""
import math

R0, R1 = 1.0, 0.85           # wire radius in and out, mm
Y0, Y1 = -3.0, 3.0           # axial extent of the deformation zone, mm
DIE_Y0, DIE_Y1, DIE_R = -1.6, 1.0, 2.0
STEPS, SWEEP = 12, 3.1415926


def wire_radius(y):
    if y <= -1.0:
        return R0
    if y >= 0.5:
        return R1
    return R0 + (R1 - R0) * (y + 1.0) / 1.5


def die_inner(y):
    return wire_radius(y) if y >= -1.0 else R0 + 0.4 * (-1.0 - y)


def progress(y):
    return min(1.0, max(0.0, (y + 1.0) / 1.5))


def wire_values(frac, y):
    """The 15 workpiece values in file order."""
    r = wire_radius(y)
    p = progress(y)
    vy = 500.0 * (R0 / r) ** 2
    slope = 0.0 if y <= -1.0 or y >= 0.5 else (R1 - R0) / 1.5
    vx = vy * slope * frac
    strain = 2.0 * math.log(R0 / r) * (1.0 + 0.3 * frac * frac)
    ti = 300.0 + 200.0 * strain
    t = 20.0 + 80.0 * p + 20.0 * p * frac * frac
    h = 4.0 * math.sin(math.pi * p) * (1.0 + frac) if 0.0 < p < 1.0 else 0.0
    s0 = -150.0 * math.sin(math.pi * p) + 100.0 * p * frac
    lim = 1.5 - 0.3 * frac
    return [vx, vy, 0.1 * strain, 1.7321 * ti, t, 0.5773338721782807 * strain,
            0.3 * strain * frac, strain, -0.1 * strain * frac, 0.5773338721782807 * lim,
            s0, s0 - 50.0 * frac, s0 + 80.0, s0 / ti, 577.3338721782807 * h]


def die_values(x, y):
    t = 20.0 + 60.0 * math.exp(-2.0 * (x - die_inner(y))) * progress(y)
    return [0.0, 0.0, 0.0, 1.7321, t, 0.0]


def grid_mesh(nr, ny, y0, y1, inner, outer):
    """Nodes (x, y, i, j) and counter-clockwise triangles of a structured section."""
    nodes = []
    for j in range(ny + 1):
        y = y0 + (y1 - y0) * j / ny
        for i in range(nr + 1):
            a, b = inner(y), outer(y)
            nodes.append((a + (b - a) * i / nr, y, i, j))
    idx = lambda i, j: j * (nr + 1) + i
    tris = []
    for j in range(ny):
        for i in range(nr):
            n00, n10, n01, n11 = idx(i, j), idx(i + 1, j), idx(i, j + 1), idx(i + 1, j + 1)
            tris += [(n00, n10, n11), (n00, n11, n01)]
    contour = [idx(i, 0) for i in range(nr + 1)] + [idx(nr, j) for j in range(1, ny + 1)] \
        + [idx(i, ny) for i in range(nr - 1, -1, -1)] + [idx(0, j) for j in range(ny - 1, 0, -1)]
    return nodes, tris, contour


def revolve(nodes, tris, contour, values):
    """Section, mirrored section and half surface of revolution, as the writer builds them."""
    v = len(nodes)
    verts = [(x, y, 0.0, values[k]) for k, (x, y, _, _) in enumerate(nodes)]
    verts += [(-x, y, 0.0, values[k]) for k, (x, y, _, _) in enumerate(nodes)]
    faces = [(c, b, a) for a, b, c in tris] + [(a + v, b + v, c + v) for a, b, c in tris]
    d = SWEEP / STEPS
    for j in range(len(contour)):
        a, b = contour[j], contour[(j + 1) % len(contour)]
        (ra, za), (rb, zb) = nodes[a][:2], nodes[b][:2]
        for t in range(STEPS):
            th = t * d
            base = len(verts)
            verts += [(ra * math.cos(th), za, ra * math.sin(th), values[a]),
                      (rb * math.cos(th), zb, rb * math.sin(th), values[b]),
                      (ra * math.cos(th + d), za, ra * math.sin(th + d), values[a]),
                      (rb * math.cos(th + d), zb, rb * math.sin(th + d), values[b])]
            p0, p1, p2, p3 = base, base + 1, base + 2, base + 3
            faces += [(p1, p2, p3), (p0, p2, p1)]
    return verts, faces


def main():
    wn, wt, wc = grid_mesh(3, 10, Y0, Y1, lambda y: 0.0, wire_radius)
    wvals = [wire_values(i / 3, y) for (x, y, i, j) in wn]
    work, work_faces = revolve(wn, wt, wc, wvals)

    dn, dt, dc = grid_mesh(2, 6, DIE_Y0, DIE_Y1, die_inner, lambda y: DIE_R)
    dvals = [die_values(x, y) for (x, y, i, j) in dn]
    die, die_faces = revolve(dn, dt, dc, dvals)

    lines, stations = 4, 8
    grid = []
    for j in range(stations + 1):
        y = Y0 + (Y1 - Y0) * j / stations
        for i in range(lines + 1):
            w = wire_values(i / lines, y)
            grid.append((wire_radius(y) * i / lines, y, -0.01, [w[0], w[1], w[1], w[3], w[4], w[5]]))
    gidx = lambda i, j: j * (lines + 1) + i
    grid_faces = [(gidx(i, j + 1), gidx(i + 1, j + 1), gidx(i + 1, j), gidx(i, j))
                  for j in range(stations) for i in range(lines)]

    xs = [p[0] for p in work]
    ys = [p[1] for p in work]
    cx, cy = (min(xs) + max(xs)) / 2, (min(ys) + max(ys)) / 2
    s = max(xs) - min(xs)
    out = ["%f %f %f %f\n" % (cx, cy, cx, s), "%d\n" % 1, "%d %d %d\n" % (1, 1, 1)]
    for verts, faces in ((work, work_faces), (die, die_faces), (grid, grid_faces)):
        out.append("%d %d\n " % (len(verts), len(faces)))
        for (x, y, z, vals) in verts:
            out.append(" ".join("%f" % c for c in [(x - cx) / s, (y - cy) / s, (z - cx) / s] + list(vals)) + "\n")
        for f in faces:
            out.append("%d\n" % len(f))
            out += ["%d\n" % (k + 1) for k in f]
    print("".join(out), end="")


main()
