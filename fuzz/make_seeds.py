#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the seed corpora under fuzz/corpus/ (run from the repository's top folder). Small
seeds show each reader's formats and the damage found before; a few large ones reach what
small inputs never do (deep nesting, long chains, many entries)."""
import io
import json
import os
import shutil
import struct
import wave
import zipfile

from PIL import Image

C = "fuzz/corpus"


def put(target, name, data):
    os.makedirs(os.path.join(C, target), exist_ok=True)
    with open(os.path.join(C, target, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def copy(target, name, source):
    os.makedirs(os.path.join(C, target), exist_ok=True)
    shutil.copyfile(source, os.path.join(C, target, name))


# --- binary messages; the first byte (mod 4) picks the reader: tagged values, a configuration
# server's answer, the settings store's configuration record, a GetConfig request body
put("messages", "values", bytes.fromhex("00100002050d000161"))
put("messages", "dict-message", bytes.fromhex("001100016b130000020003000000"))
put("messages", "config-answer", bytes.fromhex("0100020013014142434445464748494a4b4c0036ee80"))
put("messages", "stored-config", bytes.fromhex("020007000036ee80"))
put("messages", "get-config", bytes.fromhex("030014000100086672656570616964010003312e30"))

# --- the parents' collection manifest
def manifest(collections):
    xml = "<collections>"
    for cid, items in collections:
        xml += '<collection id="%s"><items>' % cid
        xml += "".join('<item id="%s"/>' % i for i in items)
        xml += "</items></collection>"
    return xml + "</collections>"


put("manifest", "two-collections", manifest([("1", ["1", "2", "3"]), ("2", ["4"])]))
put("manifest", "empty", "<collections/>\n")
put("manifest", "bad-item-id", manifest([("1", ["a b"])]))
put("manifest", "items-without-wrapper", '<collections><collection id="1"><item id="1"/></collection></collections>')
put("manifest", "duplicates", manifest([("1", ["1", "1", "2"]), ("1", ["5"]), ("../x", ["1"])]))
put("manifest", "indented", '<?xml version="1.0"?>\n<collections>\n  <collection id="3">\n    <items>\n'
    '      <item id="7"/>\n    </items>\n  </collection>\n</collections>\n')
put("manifest", "large-5000-items", manifest([("1", [str(k) for k in range(1, 5001)])]))
put("manifest", "large-deep", "<collections><collection id=\"1\"><items><item id=\"1\"/></items>"
    + "<g>" * 20000 + "<item id=\"2\"/>" + "</g>" * 20000 + "</collection></collections>")
# one-bit slips in element names at every level, unknown attributes, text in odd places
put("manifest", "slip-item", '<collections><collection id="1"><items><iten id="1"/><item id="2"/></items>'
    '</collection></collections>')
put("manifest", "slip-only-item", '<collections><collection id="1"><items><iten id="1"/></items></collection>'
    '</collections>')
put("manifest", "slip-items", '<collections><collection id="1"><itens><item id="1"/></itens></collection>'
    '</collections>')
put("manifest", "slip-collection", '<collections><collectiom id="1"><items><item id="1"/></items></collectiom>'
    '<collection id="2"><items><item id="3"/></items></collection></collections>')
put("manifest", "unknown-attributes", '<collections v="2"><collection id="1" colour="red"><items sort="x">'
    '<item id="1" name="Rex"/></items></collection></collections>')
put("manifest", "text-in-odd-places", '<collections>top<collection id="1">in<items>items<item id="1">one &amp; '
    'only</item></items></collection></collections>')

# --- the key-value store's file
def store(values):
    return json.dumps({"format": "kiwabi-store", "version": 1, "values": values}, indent="\t")


sample = {
    "showedTutorial": {"type": "flag", "value": True},
    "config": {"type": "bytes", "value": "AAAKDQEC/w=="},
    "lastUpdated": {"type": "date", "value": 1766440000123.0},
    "disabledCollections": {"type": "map", "value": {"animals": {"type": "flag", "value": True}}},
    "count": {"type": "number", "value": "nan"},
    "name": {"type": "text", "value": "snow\u2744 man"},
    "empty": {"type": "none"},
}
put("store", "sample", store(sample))
put("store", "wrong-kind", store({"k": {"type": "what", "value": 1}, "id": {"type": "text", "value": "p"}}))
put("store", "empty", store({}))
deep = {"type": "flag", "value": False}
for _ in range(70):
    deep = {"type": "map", "value": {"m": deep}}
put("store", "deep-map", store({"d": deep}))
put("store", "large-1000-keys", store({"key%d" % k: {"type": "number", "value": k} for k in range(1000)}))

# --- the strings table (the first byte picks the user's language)
with open("assets/strings.json", "rb") as f:
    put("strings", "app-table", b"\x00" + f.read())
put("strings", "parents", "\x01" + json.dumps({"es": {"A": "a"}, "es-MX": {"_parent": "ES", "B": "b"},
                                               "fr-CA": {"_parent": "fr"}, "fr": {"_parent": "fr-CA"}}))
chain = {"en-us": {"_parent": "l1", "A": "a"}}
for k in range(1, 1500):
    chain["l%d" % k] = {"_parent": "l%d" % (k + 1), "B": "b%d" % k}
put("strings", "large-parent-chain", "\x00" + json.dumps(chain))

# --- localParams.cfg
put("localparams", "pairs", "serverHost=localhost&scale=1.5&name=a%20b%26c\n")
put("localparams", "odd", "=x&&a&%zz=%&b=%4")
put("localparams", "large", "&".join("k%d=%%41%d" % (k, k) for k in range(3000)))

# --- SVG sheets
copy("svg", "sheet.svg", "tests/fixtures/vector/sheet.svg")
copy("svg", "page2.svg", "assets/art/page2.svg")
put("svg", "large-deep", '<svg xmlns="http://www.w3.org/2000/svg"><g id="p">' + "<g>" * 20000
    + '<rect data-text-field="t" width="1" height="1"/>' + "</g>" * 20000 + "</g></svg>")
put("svg", "large-many-parts", '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">'
    + "".join('<g id="p%d" data-origin="%d %d"><rect data-text-field="f" x="1" y="2" width="3" height="4"'
              ' data-size="9" data-color="#abc"/><circle r="%d"/></g>' % (k, k, k, k % 50) for k in range(600))
    + "</svg>")

# --- images (PNG, JPEG with EXIF; a JPEG wider than a bitmap may be)
for name in ("gray16.png", "palette-trns.png", "noexif.jpg", "orient1.jpg", "orient6.jpg", "wide-9000.jpg"):
    copy("images", name, "tests/fixtures/codec/" + name)
big = Image.new("RGBA", (512, 512))
for y in range(512):
    for x in range(0, 512, 4):
        big.putpixel((x, y), (x % 256, y % 256, (x * y) % 256, 255 if (x // 32 + y // 32) % 2 else 0))
buf = io.BytesIO()
big.save(buf, "PNG")
put("images", "large-512.png", buf.getvalue())
exif = Image.Exif()
exif[0x0112] = 6
exif[0x010F] = "Camera"
buf = io.BytesIO()
big.convert("RGB").save(buf, "JPEG", quality=90, exif=exif.tobytes(), progressive=True)
put("images", "large-512-exif.jpg", buf.getvalue())

# --- HEIC and WebP as phones and downloads have them: with EXIF orientation, lossless with
# alpha, animated (its first frame is the picture), and a HEIC with alpha by heif-enc
for name in ("quadrants-o6.heic", "quadrants-o6.webp"):
    copy("images", name, "tests/fixtures/codec/" + name)
clear = Image.new("RGBA", (48, 32), (0, 0, 0, 0))
clear.paste((250, 120, 10, 160), (8, 8, 40, 24))
buf = io.BytesIO()
clear.save(buf, "WEBP", lossless=True)
put("images", "alpha-lossless.webp", buf.getvalue())
frames = [Image.new("RGB", (24, 16), c) for c in ((200, 0, 0), (0, 200, 0))]
buf = io.BytesIO()
frames[0].save(buf, "WEBP", save_all=True, append_images=frames[1:], duration=100)
put("images", "animated.webp", buf.getvalue())
if shutil.which("heif-enc"):
    import subprocess
    import tempfile
    with tempfile.TemporaryDirectory() as d:
        clear.save(os.path.join(d, "clear.png"))
        subprocess.run(["heif-enc", "-q", "60", "-o", os.path.join(d, "alpha.heic"), os.path.join(d, "clear.png")],
                       check=True, stdout=subprocess.DEVNULL)
        copy("images", "alpha.heic", os.path.join(d, "alpha.heic"))

# --- JPEG XR
copy("jpegxr", "reference.jxr", "tests/fixtures/codec/reference.jxr")
copy("jpegxr", "stops-decoder.jxr", "tests/fixtures/codec/stops-decoder.jxr")

# --- Ogg Vorbis
copy("vorbis", "pig.ogg", "assets/collections/animals/pig.ogg")
copy("vorbis", "click.ogg", "assets/sounds/click.ogg")
copy("vorbis", "large-fanfare.ogg", "assets/sounds/fanfare.ogg")

# --- WAV
def wav16(channels, rate, frames):
    buf = io.BytesIO()
    with wave.open(buf, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", (k * 37) % 65536 - 32768) for k in range(frames * channels)))
    return buf.getvalue()


def wav_float(channels, rate, frames, extensible=False):
    data = b"".join(struct.pack("<f", ((k % 200) - 100) / 100.0) for k in range(frames * channels))
    if extensible:
        fmt = struct.pack("<HHIIHHHHIH14s", 0xFFFE, channels, rate, rate * channels * 4, channels * 4, 32, 22, 32,
                          3, 3, b"\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71")
    else:
        fmt = struct.pack("<HHIIHH", 3, channels, rate, rate * channels * 4, channels * 4, 32)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


put("wav", "mono16", wav16(1, 44100, 100))
put("wav", "stereo-float", wav_float(2, 48000, 100))
put("wav", "extensible", wav_float(2, 22050, 50, extensible=True))
put("wav", "large-stereo16", wav16(2, 44100, 16000))

# --- FVG pictures and FVL libraries (little-endian; see src/zuvo/graphic/ImageDataFVG.h)
def fvg_text(s):
    b = s.encode("utf-8")
    return struct.pack("<H", len(b)) + b


def fvg_image(name="", metadata=None, entities=(), frames=None):
    out = fvg_text(name)
    if metadata is None:
        out += b"\x00"
    else:
        out += b"\x01" + struct.pack("<H", len(metadata))
        for key, value in metadata:
            if isinstance(value, str):
                out += fvg_text(key) + b"\x01" + fvg_text(value)
            elif value is None:
                out += fvg_text(key) + b"\x00"
            else:
                out += fvg_text(key) + b"\x02" + struct.pack("<ff", *value)
    out += struct.pack("<H", len(entities)) + b"".join(entities)
    frames = frames or []
    return out + struct.pack("<H", len(frames)) + b"".join(frames)


def fvg_commands(*commands):
    return b"\x01" + struct.pack("<H", len(commands)) + b"".join(commands)


def fvg_path(codes, data, winding=0):
    return (b"\x04" + struct.pack("<BH", winding, len(codes)) + bytes(codes) + struct.pack("<H", len(data))
            + struct.pack("<%df" % len(data), *data))


def fvg_solid(color, alpha):
    return b"\x06" + struct.pack("<If", color, alpha)


def fvg_stroke(fill, thickness=2.0):
    return b"\x07" + struct.pack("<ffBBBB", thickness, 3.0, 1, 0, 1, 0) + fill


MATRICES = [b"\x00", b"\x01" + struct.pack("<6f", 0.5, 0.1, -0.1, 2.0, 3.0, 4.0), b"\x02",
            b"\x03" + struct.pack("<ff", 10.0, -5.0)]


def fvg_gradient(matrix):
    return (b"\x03" + struct.pack("<BBBf", 1, 2, 0, 0.25) + matrix + b"\x02"
            + struct.pack("<IfB", 0xFF0000, 1.0, 0) + struct.pack("<IfB", 0x0000FF, 0.5, 255))


def fvg_text_entity(text, matrix, spans):
    fmt = fvg_text("Sans") + struct.pack("<IfBBfHH", 0x336699, 14.0, 3, 2, float("nan"), 0, len(text))
    return (b"\x02" + fvg_text(text) + struct.pack("<6fB", 1.0, 2.0, 100.0, 20.0, 1.0, 1.0, 0) + fvg_text("label")
            + matrix + b"\x01" + fmt + bytes([spans]) + fmt * spans)


def fvg(image, version=1):
    return bytes([version]) + image


copy("fvg", "rich.fvg", "tests/fixtures/fvg/rich.fvg")
copy("fvg", "library.fvl", "tests/fixtures/fvg/library.fvl")
put("fvg", "empty", fvg(fvg_image()))
put("fvg", "version0", fvg(fvg_image("old"), version=0))
put("fvg", "matrices", fvg(fvg_image("m", [("origin", (1.5, -2.0)), ("title", "t"), ("none", None)],
                                      [fvg_commands(*[fvg_gradient(m) for m in MATRICES])]
                                      + [fvg_text_entity("hello", m, 1) for m in MATRICES]
                                      + [b"\x00"])))
put("fvg", "commands", fvg(fvg_image("c", entities=[fvg_commands(
    b"\x00", b"\x01", b"\x02", b"\x05", fvg_solid(0x123456, 0.75),
    fvg_path([1, 2, 3, 2], [0, 0, 10, 0, 15, 5, 10, 10, 0, 10], winding=1),
    fvg_stroke(fvg_solid(0xFF00FF, 1.0)), fvg_stroke(b"\x00"),
    b"\x08" + struct.pack("<BH", 1, 3) + struct.pack("<3H", 0, 1, 2) + struct.pack("<H", 0)
    + struct.pack("<H", 6) + struct.pack("<6f", 0, 0, 1, 0, 0, 1))])))
put("fvg", "frames", fvg(fvg_image("anim", frames=[fvg_image("f%d" % k, entities=[fvg_commands(
    fvg_solid(k, 1.0), fvg_path([1, 2], [k, k, k + 1, k + 1]))]) for k in range(4)])))
deep = fvg_image("leaf")
for _ in range(64):
    deep = fvg_image(entities=[b"\x03" + deep])
put("fvg", "deep-64", fvg(deep))
put("fvg", "deep-65", fvg(fvg_image(entities=[b"\x03" + deep])))
stroke = fvg_solid(0, 1.0)
for _ in range(64):
    stroke = fvg_stroke(stroke)
put("fvg", "stroke-chain", fvg(fvg_image(entities=[fvg_commands(stroke)])))
with open("tests/fixtures/fvg/rich.fvg", "rb") as f:
    rich = f.read()
put("fvg", "truncated", rich[:len(rich) // 2])
put("fvg", "library-bad-member", struct.pack("<h", 2) + fvg_text("a") + fvg(fvg_image()) + fvg_text("b")
    + fvg(fvg_image(), version=0))
put("fvg", "large-1500-paths", fvg(fvg_image("big", entities=[fvg_commands(
    fvg_solid(k * 77, 1.0), fvg_path([1] + [2] * 15, [float(k + i) for i in range(32)])) for k in range(1500)])))
put("fvg", "large-library", struct.pack("<h", 400) + b"".join(
    fvg_text("p%03d" % k) + fvg(fvg_image("p%03d" % k, entities=[fvg_commands(fvg_path([1, 2], [0, 0, k, k]))]))
    for k in range(400)))

# --- resource library packages (zip archives)
def package(members, compression=zipfile.ZIP_DEFLATED):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", compression) as z:
        for name, data in members:
            # a fixed time, so that the seeds are the same at every writing
            z.writestr(zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0)), data, compression)
    return buf.getvalue()


copy("respack", "package.zip", "tests/fixtures/fvg/package.zip")
tiny = io.BytesIO()
Image.new("RGBA", (3, 2), (10, 20, 30, 128)).save(tiny, "PNG")
with open("assets/sounds/click.ogg", "rb") as f:
    click = f.read()
put("respack", "every-kind", package([
    ("ui/logo.png", tiny.getvalue()), ("sounds/click.ogg", click), ("data.json", '{"a": [1, 2, {"b": null}]}'),
    ("readme.txt", "hello"), ("art/box.svg", '<svg xmlns="http://www.w3.org/2000/svg"><rect width="4" height="4"/></svg>'),
    ("pic_fvg.bin", fvg(fvg_image("p"))), ("folder/", b""), ("noext", b"\x00\x01")]))
put("respack", "stored", package([("a.txt", "stored"), ("b.json", "[1, 2]")], zipfile.ZIP_STORED))
put("respack", "empty-archive", package([]))
put("respack", "bad-members", package([("broken.png", b"\x89PNG\r\n\x1a\nnot really"), ("broken.json", "{"),
                                       ("broken.ogg", b"OggS" + b"\x00" * 40), ("broken.svg", "<svg")]))
# --- the JSON members of packages, as their text (fuzz_resjson)
put("resjson", "object", json.dumps({"a": [1, 2.5, {"b": None}], "c": "text", "d": True, "e": -7}))
put("resjson", "array", "[1, [2, [3, []]], {}, \"\\u00e9\", 1e308]")
put("resjson", "limit", "[" * 256 + "1" + "]" * 256)
put("resjson", "beyond-limit", "[" * 257 + "1" + "]" * 257)
put("resjson", "deep-50000", '{"a":' * 25000 + "[" * 25000 + "1" + "]" * 25000 + "}" * 25000)
put("resjson", "numbers", "[0, -0, 18446744073709551615, -9223372036854775808, 1.7976931348623157e308, 5e-324]")

bad_crc = bytearray(package([("a.txt", "the crc of this member is wrong")], zipfile.ZIP_STORED))
bad_crc[14] ^= 0xFF  # the local header's CRC
put("respack", "bad-crc", bytes(bad_crc))

# --- collection files (.kiwabi): a zip of collection.json, k.jxr and k.ogg; one whole file and
# each kind of damage the reader refuses
def collection_file(members, compression=zipfile.ZIP_STORED):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for m in members:
            name, data = m[0], m[1]
            info = zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0))
            info.create_system = 3
            info.external_attr = (m[2] if len(m) > 2 else 0o100644) << 16
            info.compress_type = m[3] if len(m) > 3 else compression
            z.writestr(info, data)
    return buf.getvalue()


def collection_json(items, fmt=1, recordings=True, name="Our pets"):
    return json.dumps({"format": fmt, "name": name, "items": [
        dict({"picture": "%d.jxr" % k}, **({"recording": "%d.ogg" % k} if recordings else {}))
        for k in range(1, items + 1)]}, indent=2)


with open("tests/fixtures/codec/reference.jxr", "rb") as f:
    jxr = f.read()
whole = collection_file([("collection.json", collection_json(2)), ("1.jxr", jxr), ("1.ogg", click),
                         ("2.jxr", jxr), ("2.ogg", click)])
put("collectionfile", "whole", whole)
put("collectionfile", "no-recordings", collection_file([("collection.json", collection_json(1, recordings=False)),
                                                         ("1.jxr", jxr)]))
put("collectionfile", "deflated", collection_file([("collection.json", collection_json(1)), ("1.jxr", jxr),
                                                    ("1.ogg", click)], zipfile.ZIP_DEFLATED))
put("collectionfile", "traversal", collection_file([("collection.json", collection_json(1, recordings=False)),
                                                     ("../../1.jxr", jxr)]))
put("collectionfile", "absolute", collection_file([("collection.json", collection_json(1, recordings=False)),
                                                    ("/tmp/1.jxr", jxr)]))
put("collectionfile", "symlink", collection_file([("collection.json", collection_json(1, recordings=False)),
                                                   ("1.jxr", "/etc/passwd", 0o120777)]))
put("collectionfile", "bomb", collection_file([("collection.json", collection_json(1, recordings=False)),
                                               ("1.jxr", bytes(9 << 20), 0o100644, zipfile.ZIP_DEFLATED)]))
put("collectionfile", "truncated", whole[:len(whole) // 2])
put("collectionfile", "future-format", collection_file([("collection.json", collection_json(1, fmt=2)),
                                                        ("1.jxr", jxr), ("1.ogg", click)]))
put("collectionfile", "bad-picture", collection_file([("collection.json", collection_json(1, recordings=False)),
                                                      ("1.jxr", b"II\xbc\x01" + bytes(64))]))
put("collectionfile", "bad-recording", collection_file([("collection.json", collection_json(1)), ("1.jxr", jxr),
                                                        ("1.ogg", b"OggS" + bytes(60))]))
put("collectionfile", "deep-json", collection_file([("collection.json", "[" * 5000 + "]" * 5000), ("1.jxr", jxr)]))
put("collectionfile", "stray-member", collection_file([("collection.json", collection_json(1, recordings=False)),
                                                       ("1.jxr", jxr), ("notes.txt", "hello")]))
