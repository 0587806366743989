# Writes PNG files of each colour layout into the folder given as the first
# argument, with NAME.png beside NAME.bgra (the expected decoded pixels as
# bytes B, G, R, A, rows from the top) and NAME.size ("width height").
# The reference is independent of libpng: files are built from zlib and
# struct, and the expected pixels from the same values.
import os, struct, sys, zlib

out = sys.argv[1]

def chunk(tag, data):
    body = tag + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

def png(w, h, depth, ctype, rows, extra=b""):
    raw = b"".join(b"\x00" + r for r in rows)
    ihdr = struct.pack(">IIBBBBB", w, h, depth, ctype, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))

def save(name, w, h, data, pixels):
    with open(os.path.join(out, name + ".png"), "wb") as f: f.write(data)
    with open(os.path.join(out, name + ".bgra"), "wb") as f:
        f.write(b"".join(bytes((b, g, r, a)) for (r, g, b, a) in pixels))
    with open(os.path.join(out, name + ".size"), "w") as f: f.write("%d %d" % (w, h))

W, H = 5, 3
def colour(x, y): return (x * 50 % 256, y * 80 % 256, (x * y * 30 + 7) % 256, (x * 40 + y * 60 + 15) % 256)
grid = [[colour(x, y) for x in range(W)] for y in range(H)]
flat = [p for row in grid for p in row]

save("rgba8", W, H, png(W, H, 8, 6, [bytes(c for p in row for c in p) for row in grid]), flat)
save("rgb8", W, H, png(W, H, 8, 2, [bytes(c for p in row for c in p[:3]) for row in grid]),
     [(r, g, b, 255) for (r, g, b, a) in flat])
save("gray8", W, H, png(W, H, 8, 0, [bytes(p[0] for p in row) for row in grid]),
     [(r, r, r, 255) for (r, g, b, a) in flat])
save("graya8", W, H, png(W, H, 8, 4, [bytes(c for p in row for c in (p[0], p[3])) for row in grid]),
     [(r, r, r, a) for (r, g, b, a) in flat])
def wide(p): return (p[0] * 257 + 3, p[1] * 257, p[2] * 257 + 200)
# 16-bit channels keep their high byte.
save("rgb16", W, H, png(W, H, 16, 2, [b"".join(struct.pack(">HHH", *wide(p)) for p in row) for row in grid]),
     [tuple(v >> 8 for v in wide(p)) + (255,) for p in flat])
palette = [(10, 20, 30), (200, 100, 50), (0, 255, 0), (255, 255, 255)]
idx = [[(x + y) % 4 for x in range(W)] for y in range(H)]
plte = chunk(b"PLTE", bytes(c for p in palette for c in p))
rows = [bytes(row) for row in idx]
save("palette", W, H, png(W, H, 8, 3, rows, plte), [palette[i] + (255,) for row in idx for i in row])
trns = [0, 128, 255]  # entry 3 has no alpha given: opaque
save("palette_trns", W, H, png(W, H, 8, 3, rows, plte + chunk(b"tRNS", bytes(trns))),
     [palette[i] + ((trns[i] if i < len(trns) else 255),) for row in idx for i in row])
bits = [[(x + y) & 1 for x in range(8)] for y in range(2)]
save("gray1", 8, 2, png(8, 2, 1, 0, [bytes([int("".join(str(b) for b in row), 2)]) for row in bits]),
     [(v * 255,) * 3 + (255,) for row in bits for v in row])
