# Draws the Brivane mark: a rounded tile with a prompt chevron and cursor bar.
import zlib, struct, math
N = 256
def png(path, px, n):
    raw = b''.join(b'\x00' + bytes(px[y*n*4:(y+1)*n*4]) for y in range(n))
    def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t+d) & 0xffffffff)
    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', n, n, 8, 6, 0, 0, 0)) + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    open(path, 'wb').write(data)
def inside_rr(x, y, n, r):
    cx = min(max(x, r), n - r); cy = min(max(y, r), n - r)
    return math.hypot(x - cx, y - cy) <= r
def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx-ax, by-ay; t = max(0, min(1, ((px-ax)*dx + (py-ay)*dy) / (dx*dx+dy*dy)))
    return math.hypot(px-(ax+t*dx), py-(ay+t*dy))
def render(n):
    s = n / 256.0
    px = bytearray(n*n*4)
    for y in range(n):
        for x in range(n):
            cov = 0; col = [0,0,0]
            ss = 3
            for sy in range(ss):
                for sx in range(ss):
                    fx = x + (sx+0.5)/ss; fy = y + (sy+0.5)/ss
                    if not inside_rr(fx, fy, n, 56*s): continue
                    t = (fx + fy) / (2*n)
                    c = [int(37 + (14-37)*t), int(99 + (165-99)*t), int(235 + (233-235)*t)]
                    d1 = min(seg_dist(fx, fy, 70*s, 78*s, 124*s, 128*s), seg_dist(fx, fy, 124*s, 128*s, 70*s, 178*s))
                    bar = (138*s <= fx <= 190*s) and (162*s <= fy <= 184*s)
                    if d1 <= 13*s or bar: c = [255, 255, 255]
                    cov += 1; col = [col[i] + c[i] for i in range(3)]
            i = (y*n + x)*4
            if cov:
                px[i:i+3] = bytes(v // cov for v in col); px[i+3] = int(255 * cov / (ss*ss))
    return px
png('logo.png', render(256), 256)
png('icon-64.png', render(64), 64)
