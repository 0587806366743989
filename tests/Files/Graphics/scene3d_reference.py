# The expected pixels of the lit, fogged 3D scene of Scene3DGameTest: the
# shapes' vertices built from their definitions, lit per vertex and fogged
# by eye distance as the fixed-function stage does, projected with the
# look-at and field-of-view matrices, rasterised with a depth buffer and
# perspective-correct interpolation. Prints "x y rrggbb name" for pixels
# well inside one triangle, a few per shape, chosen away from edges and
# from depth ties so that any correct rasteriser gives the same colour.
import math

W, H = 160, 120
EYE, AT, UP = (0.0, -300.0, 150.0), (0.0, 0.0, 0.0), (0.0, 0.0, 1.0)
FOV, ZN, ZF = 60.0, 1.0, 1000.0
AMBIENT = (40, 40, 40)
DIRECTION, DIR_COLOUR = (1.0, 1.0, -2.0), (200, 180, 160)
POINT, POINT_RANGE, POINT_COLOUR = (0.0, -100.0, 100.0), 300.0, (0, 0, 120)
DRAW = (230, 200, 170)
FOG, FOG_START, FOG_END = (20, 40, 200), 200.0, 500.0
PI = 3.1415927

def sub(a, b): return (a[0] - b[0], a[1] - b[1], a[2] - b[2])
def dot(a, b): return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]
def cross(a, b): return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])
def norm(a):
    l = math.sqrt(dot(a, a))
    return (a[0] / l, a[1] / l, a[2] / l) if l else a

# ---- the shapes, as lists of triangles of (position, normal) ----
def fan(vs): return [(vs[0], vs[k + 1], vs[k + 2]) for k in range(len(vs) - 2)]
def strip(vs): return [(vs[k], vs[k + 1], vs[k + 2]) for k in range(len(vs) - 2)]

def block(x1, y1, z1, x2, y2, z2):
    faces = [((0, 0, -1), [(x1, y1, z1), (x1, y2, z1), (x2, y2, z1), (x2, y2, z1), (x2, y1, z1), (x1, y1, z1)]),
             ((0, 0, 1), [(x1, y1, z2), (x2, y1, z2), (x2, y2, z2), (x2, y2, z2), (x1, y2, z2), (x1, y1, z2)]),
             ((0, 1, 0), [(x1, y2, z1), (x1, y2, z2), (x2, y2, z2), (x2, y2, z2), (x2, y2, z1), (x1, y2, z1)]),
             ((1, 0, 0), [(x2, y2, z1), (x2, y2, z2), (x2, y1, z2), (x2, y1, z2), (x2, y1, z1), (x2, y2, z1)]),
             ((0, -1, 0), [(x2, y1, z1), (x2, y1, z2), (x1, y1, z2), (x1, y1, z2), (x1, y1, z1), (x2, y1, z1)]),
             ((-1, 0, 0), [(x1, y1, z1), (x1, y1, z2), (x1, y2, z2), (x1, y2, z2), (x1, y2, z1), (x1, y1, z1)])]
    tris = []
    for n, vs in faces:
        tris += [((vs[k], n), (vs[k + 1], n), (vs[k + 2], n)) for k in (0, 3)]
    return tris

def ring(steps):
    steps = max(3, min(128, steps))
    return steps, [(math.cos(i * 2 * PI / steps), math.sin(i * 2 * PI / steps)) for i in range(steps + 1)]

def cylinder(x1, y1, z1, x2, y2, z2, closed, steps, cone=False):
    steps, r = ring(steps)
    cx, cy, rx, ry = (x1 + x2) / 2, (y1 + y2) / 2, (x2 - x1) / 2, (y2 - y1) / 2
    tris = []
    if closed and not cone:
        tris += fan([((cx, cy, z2), (0, 0, 1))] + [((cx + c * rx, cy + s * ry, z2), (0, 0, 1)) for c, s in r])
    side = []
    for c, s in r:
        p = (cx + c * rx, cy + s * ry, z1)
        side += [(((cx, cy, z2), (0, 0, 1)) if cone else ((p[0], p[1], z2), (c, s, 0))), (p, (c, s, 0))]
    tris += strip(side)
    if closed:
        tris += fan([((cx, cy, z1), (0, 0, -1))] + [((cx + c * rx, cy + s * ry, z1), (0, 0, -1)) for c, s in reversed(r)])
    return tris

def ellipsoid(x1, y1, z1, x2, y2, z2, steps):
    steps, r = ring(steps)
    cx, cy, cz = (x1 + x2) / 2, (y1 + y2) / 2, (z1 + z2) / 2
    rx, ry, rz = (x2 - x1) / 2, (y2 - y1) / 2, (z2 - z1) / 2
    rings = (steps + 1) // 2
    tris = []
    for k in range(rings):
        t0, t1 = k * PI / rings, (k + 1) * PI / rings
        vs = []
        for c, s in r:
            for t in (t0, t1):
                n = (c * math.sin(t), s * math.sin(t), math.cos(t))
                vs.append(((cx + n[0] * rx, cy + n[1] * ry, cz + n[2] * rz), n))
        tris += strip(vs)
    return tris

def wall(x1, y1, z1, x2, y2, z2):
    dx, dy = x2 - x1, y2 - y1
    l = math.hypot(dx, dy)
    n = (dy / l, -dx / l, 0)
    return fan([((x1, y1, z1), n), ((x2, y2, z1), n), ((x2, y2, z2), n), ((x1, y1, z2), n)])

def floor(x1, y1, z1, x2, y2, z2):
    dx, dz = x2 - x1, z2 - z1
    l = math.hypot(dx, dz)
    n = (-dz / l, 0, dx / l)
    return fan([((x1, y1, z1), n), ((x1, y2, z1), n), ((x2, y2, z2), n), ((x2, y1, z2), n)])

# The same calls the game makes, in the same order.
SHAPES = [
    ("floor", floor(-150, -100, 0, 150, 150, 0)),
    ("block", block(-120, -40, 0, -60, 20, 60)),
    ("cylinder", cylinder(-40, -40, 0, 20, 20, 70, True, 12)),
    ("cone", cylinder(40, -40, 0, 100, 20, 80, True, 12, cone=True)),
    ("ellipsoid", ellipsoid(20, 40, 90, 120, 140, 170, 8)),
    ("wall", wall(-140, 140, 0, -60, 120, 90)),
]

# ---- per vertex: lighting, fog, projection ----
zaxis = norm(sub(AT, EYE))
xaxis = norm(cross(norm(UP), zaxis))
yaxis = norm(cross(zaxis, xaxis))
f = 1 / math.tan(FOV * PI / 180 / 2)
light_dir = norm(DIRECTION)

def lit(p, n):
    diffuse = [0.0, 0.0, 0.0]
    nn = norm(n)
    k = max(dot(nn, tuple(-c for c in light_dir)), 0)
    for i in range(3): diffuse[i] += DIR_COLOUR[i] / 255 * k
    to = sub(POINT, p)
    d = math.sqrt(dot(to, to))
    if 0 < d <= POINT_RANGE:
        k = max(dot(nn, (to[0] / d, to[1] / d, to[2] / d)), 0) / (1 + d / POINT_RANGE)
        for i in range(3): diffuse[i] += POINT_COLOUR[i] / 255 * k
    return [min(1, max(0, AMBIENT[i] / 255 + DRAW[i] / 255 * diffuse[i])) for i in range(3)]

def vertex(p, n):
    e = sub(p, EYE)
    ex, ey, ez = dot(e, xaxis), dot(e, yaxis), dot(e, zaxis)
    cz = ez * ZF / (ZF - ZN) - ZN * ZF / (ZF - ZN)
    w = ez
    sx, sy = (ex * f / (W / H) / w + 1) / 2 * W, (1 - ey * f / w) / 2 * H
    fog = min(1, max(0, (FOG_END - ez) / (FOG_END - FOG_START)))
    return (sx, sy, cz / w, w, lit(p, n), fog, ez)

depth = {}
for name, tris in SHAPES:
    for tri in tris:
        v = [vertex(p, n) for p, n in tri]
        area = (v[1][0] - v[0][0]) * (v[2][1] - v[0][1]) - (v[2][0] - v[0][0]) * (v[1][1] - v[0][1])
        if abs(area) < 1e-9: continue
        xs, ys = [a[0] for a in v], [a[1] for a in v]
        for py in range(max(0, int(min(ys)) - 1), min(H, int(max(ys)) + 2)):
            for px in range(max(0, int(min(xs)) - 1), min(W, int(max(xs)) + 2)):
                x, y = px + 0.5, py + 0.5
                l = []
                for i in range(3):
                    a, b = v[(i + 1) % 3], v[(i + 2) % 3]
                    l.append(((b[0] - a[0]) * (y - a[1]) - (x - a[0]) * (b[1] - a[1])) / area)
                if min(l) < 0: continue
                # Distance from the pixel to the nearest edge, in pixels.
                edge = min(l[i] * abs(area) / math.hypot(v[(i + 2) % 3][0] - v[(i + 1) % 3][0],
                                                           v[(i + 2) % 3][1] - v[(i + 1) % 3][1]) for i in range(3))
                z = sum(l[i] * v[i][2] for i in range(3))
                pw = [l[i] / v[i][3] for i in range(3)]
                s = sum(pw)
                pw = [q / s for q in pw]
                colour = [sum(pw[i] * v[i][4][c] for i in range(3)) for c in range(3)]
                fog = sum(pw[i] * v[i][5] for i in range(3))
                eye_z = sum(pw[i] * v[i][6] for i in range(3))
                rgb = [FOG[c] / 255 * (1 - fog) + colour[c] * fog for c in range(3)]
                depth.setdefault((px, py), []).append((z, eye_z, name, edge, rgb))

picked = {}
for (px, py), hits in sorted(depth.items(), key=lambda kv: (kv[0][1], kv[0][0])):
    hits.sort()
    z, eye_z, name, edge, rgb = hits[0]
    if edge < 1.5: continue
    if len(hits) > 1 and hits[1][1] - eye_z < 2: continue
    if not (8 <= px < W - 8 and 8 <= py < H - 8): continue
    picked.setdefault(name, []).append((px, py, rgb))
for name, _ in SHAPES:
    got = picked.get(name, [])
    for px, py, rgb in [got[i * (len(got) - 1) // 3] for i in range(4)] if len(got) >= 4 else got:
        print("%d %d %02x%02x%02x %s" % ((px, py) + tuple(int(round(c * 255)) for c in rgb) + (name,)))
