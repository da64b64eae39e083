"""PNG pictures read back with the standard library alone: enough of the
format for the tool's own pictures (16-bit RGBA, palette pictures) and for
the browser's screenshots (8-bit RGB or RGBA)."""

import struct
import zlib


class Picture:
    """A decoded picture: `rgba(x, y)` gives 8-bit (r, g, b, a)."""

    def __init__(self, width, height, channels, depth, rows, palette, alpha):
        self.width = width
        self.height = height
        self.channels = channels
        self.depth = depth
        self.rows = rows
        self.palette = palette
        self.alpha = alpha

    def rgba(self, x, y):
        row = self.rows[y]
        if self.palette is not None:
            if self.depth == 8:
                index = row[x]
            else:
                per_byte = 8 // self.depth
                shift = 8 - self.depth * (1 + x % per_byte)
                index = (row[x // per_byte] >> shift) & ((1 << self.depth) - 1)
            r, g, b = self.palette[index]
            return (r, g, b, self.alpha[index] if index < len(self.alpha) else 255)
        step = self.depth // 8
        start = x * self.channels * step
        # The high byte of a 16-bit sample is its 8-bit value.
        samples = [row[start + c * step] for c in range(self.channels)]
        if self.channels == 3:
            samples.append(255)
        return tuple(samples)


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def _unfilter(data, height, stride, bpp):
    rows = []
    previous = bytearray(stride)
    pos = 0
    view = memoryview(data)
    for _ in range(height):
        kind = data[pos]
        if kind == 0:
            # The tool's own pictures are unfiltered: their rows are read in place.
            line = view[pos + 1:pos + 1 + stride]
            pos += 1 + stride
            rows.append(line)
            previous = line
            continue
        line = bytearray(view[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        if kind == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 0xFF
        elif kind == 2:
            line = bytearray((a + b) & 0xFF for a, b in zip(line, previous))
        elif kind == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + ((left + previous[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                up_left = previous[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + _paeth(left, previous[i], up_left)) & 0xFF
        else:
            raise ValueError("unknown PNG filter %d" % kind)
        rows.append(line)
        previous = line
    return rows


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    return decode_png(data, path)


def decode_png(data, name="picture"):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s is not a PNG file" % name)
    pos = 8
    idat = []
    palette = None
    alpha = b""
    header = None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"tRNS":
            alpha = body
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
    width, height, depth, colour_type, _, _, interlace = header
    if interlace != 0:
        raise ValueError("%s is interlaced" % name)
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]
    if colour_type not in (2, 3, 6):
        raise ValueError("%s has colour type %d" % (name, colour_type))
    bits = channels * depth
    stride = (width * bits + 7) // 8
    rows = _unfilter(zlib.decompress(b"".join(idat)), height, stride, max(1, bits // 8))
    return Picture(width, height, channels, depth, rows, palette if colour_type == 3 else None, alpha)
