#!/usr/bin/env bash
# Writes the seed corpora of the harnesses into fuzz/corpus/. The seeds are
# kept in the tree; run this again only to remake them. Needs ImageMagick
# ("convert") and python3, both in scripts/setup.sh.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Tiny JPEGs without metadata: colour, grey and progressive.
convert -size 8x8 gradient:red-blue -strip -quality 90 "$work/c8.jpg"
convert -size 16x16 gradient:yellow-navy -strip -quality 75 "$work/c16.jpg"
convert -size 16x16 gradient: -colorspace Gray -strip -quality 90 "$work/g16.jpg"
convert -size 16x8 gradient:lime-purple -strip -quality 85 "$work/c16x8.jpg"
convert -size 8x8 gradient:orange-teal -strip -interlace JPEG -quality 90 "$work/p8.jpg"

python3 - "$work" <<'PY'
import os, struct, sys
work = sys.argv[1]
corpus = "corpus"

def write(harness, name, data):
    folder = os.path.join(corpus, harness)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)

def read(name):
    with open(os.path.join(work, name), "rb") as f:
        return f.read()

def with_orientation(jpeg, orientation):
    # An Exif APP1 segment after the SOI: a little-endian TIFF header and
    # one IFD entry, Orientation (0x0112), SHORT, count 1.
    tiff = b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", 1)
    tiff += struct.pack("<HHIHH", 0x0112, 3, 1, orientation, 0) + struct.pack("<I", 0)
    payload = b"Exif\0\0" + tiff
    return jpeg[:2] + b"\xff\xe1" + struct.pack(">H", len(payload) + 2) + payload + jpeg[2:]

# fuzz_convert: 27 setting bytes (see fuzz_convert.cpp), the watermark text
# (b26 bytes of it), then the JPEG.
#   b0 rotation angle, b1 rotation type | resize | units | aspect | type | flip h,
#   b2 flip v | colours | invert | grey | threshold | RLE | back colour,
#   b3 depth (% 5) and filter, b4 b5 targets, b6 b7 brightness and contrast,
#   b8 gamma, b9 threshold level,
#   b10 frame | watermark kind (2 bits) | text boundary | image boundary |
#       antialiasing | picture greyscale, b11 to b14 band widths + 16,
#   b15 band colours (2 bits each), b16 frame opacity + 8, b17 anchor (% 10),
#   b18 b19 offsets (signed), b20 rotation (from 128 on), b21 font size | font,
#   b22 style | effect | alignment | picture, b23 text and back colours |
#   picture, b24 opacities, b25 padding and leading, b26 text length.
def settings(*b):
    return bytes(b) + bytes(27 - len(b))

def drawn(steps, text, jpeg):
    # No image steps; steps are b10 on (up to b25), b26 the text's length.
    text = text.encode("utf-8")
    return bytes(10) + bytes(steps) + bytes(16 - len(steps)) + bytes([len(text)]) + text + jpeg

write("fuzz_convert", "plain_8x8", settings() + read("c8.jpg"))
write("fuzz_convert", "rotate90_half_16bit_rle", settings(64, 0x04 | 0x08 | 0x10, 0x20, 2, 49, 49) + read("c16.jpg"))
write("fuzz_convert", "grey_threshold_8bit", settings(0, 0, 0x08 | 0x10, 1, 0, 0, 100, 100, 25, 128) + read("g16.jpg"))
write("fuzz_convert", "exif6_flips_colours_32bit",
      settings(0, 0x80, 0x01 | 0x02 | 0x04, 4, 0, 0, 120, 80, 60) + with_orientation(read("c16x8.jpg"), 6))
write("fuzz_convert", "exif3_advanced45_aspect_24bit_rle",
      settings(32, 0x01 | 0x04 | 0x20, 0x20 | 0xC0, 3 + 5 * 4, 12, 30) + with_orientation(read("c8.jpg"), 3))
write("fuzz_convert", "progressive_shrink_only", settings(0, 0x04 | 0x40, 0, 5 * 5, 4, 4) + read("p8.jpg"))
write("fuzz_convert", "frame_and_text",
      drawn([0x01 | 0x02, 18, 18, 19, 20, 0xE4, 208, 8, 2, 2, 0, 10, 0, 0x01, 255, 8], "Tw %n%", read("c16.jpg")))
write("fuzz_convert", "picture_turned_in_frame",
      drawn([0x01 | 0x04 | 0x10, 20, 17, 17, 20, 0x1B, 130, 4, 0, 0, 128 + 15, 0, 0x40, 0, 128], "", read("c16x8.jpg")))
write("fuzz_convert", "antialiased_lines_centred",
      drawn([0x02 | 0x08 | 0x20, 0, 0, 0, 0, 0, 0, 7, 250, 1, 0, 12, 0x10 | 0x01, 0x06, 200, 0x10],
            "A%eol%%width%x%HEIGHT%%EOL%é", read("c8.jpg")))
write("fuzz_convert", "grey_picture_in_grey_image",
      drawn([0x04 | 0x40, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0x80, 0, 90], "", read("g16.jpg")))
# Headers and segments whose cost lies beyond what the pixels show: a frame
# header claiming 2000 by 1500 pixels over a few bytes of data, 3000 empty
# APP segments before a tiny image, and a text padding of 7936 on it.
def with_size(jpeg, width, height):
    at = jpeg.index(b"\xff\xc0") if b"\xff\xc0" in jpeg else jpeg.index(b"\xff\xc2")
    return jpeg[:at + 5] + struct.pack(">HH", height, width) + jpeg[at + 9:]

write("fuzz_convert", "claims_3_megapixels", settings() + with_size(read("c8.jpg"), 2000, 1500))
write("fuzz_convert", "empty_app_segments", settings() + read("c8.jpg")[:2] + b"\xff\xe5\x00\x02" * 3000 + read("c8.jpg")[2:])
write("fuzz_convert", "huge_text_padding",
      drawn([0x02, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 12, 0, 0x05, 200, 124], "", read("c16.jpg"))[:26] + bytes([0x80 | 5]) + b"Pad"
      + read("c16.jpg"))
write("fuzz_convert", "huge_text_padding_turned",
      drawn([0x02 | 0x20, 0, 0, 0, 0, 0, 0, 8, 0, 0, 128 + 15, 12, 0, 0x05, 200, 124], "", read("c16.jpg"))[:26]
      + bytes([0x80 | 5]) + b"Pad" + read("c16.jpg"))


# At the loader's limits: empty application segments up to and past the
# segment limit, and a progressive file with empty scans past the scan
# limit (each used to cost a pass over the image), thumbnails in an Exif
# segment whose offsets lead outside it, and a JFIF thumbnail.
def after_start(jpeg, segments):
    return jpeg[:2] + segments + jpeg[2:]

def exif_thumbnail(jpeg, thumbnail, offset_delta=0):
    ifd1 = 8 + 2 + 12 + 4
    tiff = b"II*\0" + struct.pack("<IH", 8, 1) + struct.pack("<HHIHH", 0x0112, 3, 1, 1, 0) + struct.pack("<I", ifd1)
    tiff += struct.pack("<H", 2) + struct.pack("<HHII", 0x0201, 4, 1, ifd1 + 2 + 24 + 4 + offset_delta)
    tiff += struct.pack("<HHII", 0x0202, 4, 1, len(thumbnail)) + struct.pack("<I", 0) + thumbnail
    payload = b"Exif\0\0" + tiff
    return after_start(jpeg, b"\xff\xe1" + struct.pack(">H", len(payload) + 2) + payload)

empty_segment = b"\xff\xe5\x00\x02"
empty_scan = b"\xff\xda\x00\x08\x01\x01\x00\x00\x00\x00"
write("fuzz_convert", "segments_4000", settings() + after_start(read("c8.jpg"), empty_segment * 4000))
write("fuzz_convert", "segments_past_limit", settings() + after_start(read("c8.jpg"), empty_segment * 4100))
write("fuzz_convert", "scans_past_limit", settings() + read("p8.jpg")[:-2] + empty_scan * 130 + b"\xff\xd9")
write("fuzz_convert", "exif_thumbnail", settings() + exif_thumbnail(read("c16.jpg"), read("c8.jpg")))
write("fuzz_convert", "exif_thumbnail_outside", settings() + exif_thumbnail(read("c16.jpg"), read("c8.jpg"), 60000))
jfxx = b"JFXX\0\x10" + read("g16.jpg")
write("fuzz_convert", "jfif_thumbnail", settings() + after_start(read("g16.jpg"), b"\xff\xe0" + struct.pack(">H", len(jfxx) + 2) + jfxx))

# fuzz_decoder: the JPEGs alone, each loaded by the direct decoder and by
# FreeImage's reader; a quantization table spelling an Exif segment's start,
# and a file past 1 MiB (application segments before a small image), where
# the direct decoder gives back the input's pages as it reads on.
def dqt_with_exif_pattern(jpeg):
    at = jpeg.index(b"\xff\xdb") + 5 + 10
    pattern = b"\xff\xe1\x00\x10Exif\x00\x00"
    return jpeg[:at] + pattern + jpeg[at + len(pattern):]

for name, data in [("colour_8x8", read("c8.jpg")), ("grey_16x16", read("g16.jpg")), ("progressive_8x8", read("p8.jpg")),
                   ("exif_orientation_6", with_orientation(read("c16x8.jpg"), 6)),
                   ("exif_thumbnail", exif_thumbnail(read("c16.jpg"), read("c8.jpg"))),
                   ("exif_thumbnail_outside", exif_thumbnail(read("c16.jpg"), read("c8.jpg"), 60000)),
                   ("jfif_thumbnail", after_start(read("g16.jpg"), b"\xff\xe0" + struct.pack(">H", len(jfxx) + 2) + jfxx)),
                   ("quantization_exif_pattern", dqt_with_exif_pattern(read("c16.jpg"))),
                   ("scans_past_limit", read("p8.jpg")[:-2] + empty_scan * 130 + b"\xff\xd9")]:
    write("fuzz_decoder", name, data)
padding = b"".join(b"\xff\xe5\xff\xff" + bytes((i * 7 + k) % 251 for k in range(65533)) for i in range(17))
write("fuzz_decoder", "past_1_mib", after_start(read("c16.jpg"), padding))

# fuzz_ini: profiles and configuration files.
write("fuzz_ini", "profile_cli.ini",
      "[CLI]\r\n--WIDTH = 50\r\n--height=50\r\n--WIDTH-UNIT = percent\r\n"
      "--FILENAME-MASK = \"%filename%_%n%.%ext%\"\r\n--GREYSCALE = 0\r\n--WM-SOLID-OPACITY = 40\r\n"
      "--TGA-BPP=16\r\n--gamma = 1.5\r\n--rotation-type = Advanced\r\n--width = $1F\r\n")
write("fuzz_ini", "config_old_layout.ini",
      "\ufeff\r\n[General]\r\nCFG = 10\r\nLanguage = en\r\nSave Window Position = 1\r\n; \r\n"
      "[Window]\r\nIsMaximized = 0\r\nWidth = 640\r\nHeight = 300\r\nX = -20\r\nY = 99999999999\r\n; \r\n"
      "[Input]\r\nFormat = jpg\r\nRAW Load As = 3\r\n; \r\n"
      "[Output]\r\nFormat = tga\r\nTGA BPP = 16\r\nTGA Compression = 1\r\n; \r\n"
      "[Adjustment]\r\nImage Gamma = +Infinity\r\nImage Brightness = -100\r\n; \r\n"
      "[Advanced]\r\nFilename Mask = %filename%_%n%\r\n; \r\n")
write("fuzz_ini", "latin1.ini", b"[Watermark]\nText = caf\xe9 %width%\n[cli]\n--wm-text = \xe9t\xe9\n--wm-font=Arial\n")
write("fuzz_ini", "odd_lines.ini", "[\n=\n==\n[x\n=y\n  ; comment\n\t[CLI\n--ROTATION\n[CLI]\n--rotation=-45\n--rotation=400")

# fuzz_params: one parameter per NUL-separated part.
def params(*p):
    return "\0".join(p)

write("fuzz_params", "console_run", params("-i", "photo.jpg", "-o", "/tmp/out", "--tga-bpp=16", "--width=50",
      "--height=50", "--width-unit=percent", "--filename-mask=%filename%_%n%.%ext%"))
write("fuzz_params", "quoted_and_switches", params("--input=\"my", "photo.jpg\"", "--rotation=90",
      "--rotation-type=advanced", "--brightness=-20", "--gamma=NaN", "--invert", "-d", "-q"))
write("fuzz_params", "profile_then_option", params("--profile=p.ini", "--jpg-quality=70", "--keep-aspect-ratio=0",
      "--width=$1F", "--threshold=%1010"))
write("fuzz_params", "missing_value", params("-o", "-x"))
write("fuzz_params", "watermark_and_frame", params("--wm-text=\"a", "b", "c\"", "--fr-solid-left=5",
      "--wm-font-style=bold", "--file-timestamp=custom", "--file-timestamp-custom=0", "--no-subfolders"))
write("fuzz_params", "conversion_last", params("-c", "\"tga\"", "-p", "--width"))

# fuzz_mask: mask, input path and a text, split at NUL bytes.
write("fuzz_mask", "default_mask", params("", "/in/dsc01.jpg"))
write("fuzz_mask", "tokens_any_case", params("IMG_%n%_%FILENAME[U]%.%EXT%", "/in/dsc01.jpg"))
write("fuzz_mask", "title_and_size", params("%filename[t]%", "/in/my PHOTO.jpg", "%width%x%height% %bpp% bits"))
write("fuzz_mask", "dates", params("%yyyy%-%mm%-%dd% %hh%.%ii%.%ss%_%rnd%", "C:\\Photos\\Trip.2019.JPG"))
write("fuzz_mask", "token_in_name", params("%filename%.%ext%", "/in/a%ext%b.jpg", "%EOL%Line %N%"))
write("fuzz_mask", "accents", params("ÉTÉ_%filename%", "/in/Été.jpg", "Été %FILENAME[L]% %eol% \u00a9"))
write("fuzz_mask", "dotted_capital_i", params("%filename%_%n%", "/in/İstanbul.jpg", "İstanbul %N%"))

# fuzz_http: responses of the update server.
write("fuzz_http", "new_release", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n271\r\n")
write("fuzz_http", "blanks_and_words", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n  272 beta\r\n\r\ntail")
write("fuzz_http", "not_found", "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n404 Not Found")
write("fuzz_http", "zero_in_headers", b"HTTP/1.0 200 OK\0\r\n\r\n270")
write("fuzz_http", "utf8_body", "HTTP/1.0 200 OK\r\n\r\n\u00e9\u20ac\U0001f600 2.8")
write("fuzz_http", "body_at_the_cut", "HTTP/1.0 200 OK\r\nX-Pad: " + "p" * 2017 + "\r\n\r\n271" + "z" * 100)
write("fuzz_http", "address", "HTTP://127.0.0.1:8080/files/tarnwick.dat?x=1")
PY

# fuzz_theme: theme packs, whole and damaged, and a bare "theme.cfg".
python3 - <<'PY'
import io, os, struct, zipfile, zlib
folder = os.path.join("corpus", "fuzz_theme")
os.makedirs(folder, exist_ok=True)

def png(side):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    rows = b"".join(b"\0" + b"\xff\x00\x00" * side for _ in range(side))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))

def pack(entries, method=zipfile.ZIP_DEFLATED, zip64=False):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0))
            info.compress_type = method
            with z.open(info, "w", force_zip64=zip64) as f:
                f.write(data)
    return out.getvalue()

def write(name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)

cfg = (b"[Theme]\r\nName = Seed\r\n[Buttons]\r\nConvert = convert_button.png\r\n"
       b"[icons]\r\nNEW=new\r\nAdd = my_icon.PNG\r\nHelp = help")
pictures = [("new_16.png", png(16)), ("new_24.png", png(24)), ("my_icon.PNG", png(4)),
            ("help_32.png", png(2)), ("convert_button.png", png(8))]
write("deflated.zip", pack([("theme.cfg", cfg)] + pictures))
write("stored.zip", pack([("theme.cfg", cfg)] + pictures, zipfile.ZIP_STORED))
write("zip64.zip", pack([("theme.cfg", cfg), ("new_16.png", png(16))], zipfile.ZIP_STORED, True))
write("no_cfg.zip", pack(pictures[:2]))
write("empty_entries.zip", pack([("theme.cfg", b""), ("sub/", b""), ("new_16.png", b"")]))
write("empty_archive.zip", pack([]))
# The picture's size in the central directory claims 4 GB.
lying = bytearray(pack([("theme.cfg", cfg), ("new_16.png", png(16))], zipfile.ZIP_STORED))
at = lying.rfind(b"PK\x01\x02")
lying[at + 24:at + 28] = struct.pack("<I", 0xFFFFFFF0)
write("lying_size.zip", bytes(lying))
write("theme.cfg", cfg + b"\r\n[Theme]\r\nName = a = b\r\n\tName=\t x \r\n")
# Pictures at the side limit of 1024 pixels, one past it, and one whose
# header claims 60000 by 60000 pixels over a few bytes.
claims = bytearray(png(2))
claims[16:24] = struct.pack(">II", 60000, 60000)
claims[29:33] = struct.pack(">I", zlib.crc32(bytes(claims[12:29])))
write("large_pictures.zip", pack([("theme.cfg", cfg), ("new_16.png", png(1024)), ("new_24.png", png(1025)),
                                  ("my_icon.PNG", bytes(claims))]))
PY
ls -l corpus/*
