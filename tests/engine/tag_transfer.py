#!/usr/bin/env python3
"""Tags for the tag transfer test, written and checked with mutagen, a reader
that shares no code with the program.

  tag_transfer.py check
  tag_transfer.py make AUDIO OUT VERSION SECONDS   (VERSION 2, 3 or 4; 0 for
      no ID3v2 tag but an APE tag behind a Lyrics3v2 block and an ID3v1 tag)
  tag_transfer.py faults OUTDIR AUDIO    (sources with tags as found in the
      wild, named on stdout one a line)
  tag_transfer.py compare SOURCE OUTPUT SPEED [OUTPUT_MS]
      exits 1 and prints one line per difference unless OUTPUT carries the
      tags of SOURCE as they were, with only what a conversion at SPEED
      percent changes; OUTPUT_MS is the decoded length of OUTPUT's audio, for
      TLEN
"""

import difflib
import os
import random
import struct
import shutil
import sys
import zlib

CHAPTERS = 8


def chapter_bounds(seconds):
    total = int(seconds * 1000)
    starts = [round(i * total / CHAPTERS) for i in range(CHAPTERS)]
    return [(s, starts[i + 1] if i + 1 < CHAPTERS else total) for i, s in enumerate(starts)]


def ape_items():
    return {
        "Artist": ["Anna Reader", "Ben Voice"],
        "Album Artist": "The Readers",
        "Album": "The Book",
        "Track": "3/12",
        "Title": "Chapter Three",
        "Genre": "Audiobook",
        "Comment": "Main comment",
        "Composer": "Clara Composer",
        "Disc": "1/2",
        "REPLAYGAIN_TRACK_GAIN": "-6.20 dB",
        "MP3GAIN_MINMAX": "120,180",
        "MP3GAIN_UNDO": "+003,+003,N",
    }


def make_v34(path, version, seconds):
    from mutagen import id3

    tag = id3.ID3()
    t = id3.Encoding.UTF8
    tag.add(id3.TPE1(encoding=t, text=["Anna Reader", "Ben Voice"]))
    tag.add(id3.TPE2(encoding=t, text="The Readers"))
    tag.add(id3.TALB(encoding=t, text="The Book"))
    tag.add(id3.TRCK(encoding=t, text="3/12"))
    tag.add(id3.TIT2(encoding=t, text="Chapter Three"))
    tag.add(id3.TCON(encoding=t, text="Audiobook"))
    tag.add(id3.TDRC(encoding=t, text="2021-06-15"))
    tag.add(id3.COMM(encoding=t, lang="eng", desc="", text="Main comment"))
    tag.add(id3.COMM(encoding=t, lang="deu", desc="Notiz", text="Zweite Anmerkung"))
    tag.add(id3.TPOS(encoding=t, text="1/2"))
    tag.add(id3.TCOM(encoding=t, text="Clara Composer"))
    tag.add(id3.TIT1(encoding=t, text="Stories"))
    tag.add(id3.TPUB(encoding=t, text="Quiet Press"))
    # A 2.3 tag keeps these as one IPLS frame, which TagLib reads as TIPL.
    tag.add(id3.TIPL(encoding=t, people=[["narrator", "Anna Reader"], ["producer", "Dora"]]))
    tag.add(id3.TXXX(encoding=t, desc="REPLAYGAIN_TRACK_GAIN", text="-6.20 dB"))
    tag.add(id3.TXXX(encoding=t, desc="REPLAYGAIN_TRACK_PEAK", text="0.988000"))
    tag.add(id3.WXXX(encoding=t, desc="shop", url="https://example.org/book"))
    tag.add(id3.WOAR(url="https://example.org/anna"))
    tag.add(id3.UFID(owner="http://musicbrainz.org", data=b"0f8a6c1e-5b7e-4a55"))
    tag.add(id3.PRIV(owner="org.example.reader", data=b"\x00\x01\x02\xff"))
    tag.add(id3.POPM(email="listener@example.org", rating=196, count=7))
    tag.add(id3.PCNT(count=42))
    tag.add(id3.USLT(encoding=t, lang="eng", desc="", text="All the words\nof the book"))
    tag.add(id3.SYLT(encoding=t, lang="eng", format=2, type=1, desc="ms",
                     text=[("line %d" % i, 150 + i * int(seconds * 1000 / 9)) for i in range(8)]))
    tag.add(id3.SYLT(encoding=t, lang="eng", format=1, type=1, desc="frames",
                     text=[("a", 10), ("b", 40), ("c", int(seconds * 30))]))
    tag.add(id3.ETCO(format=2, events=[(2, 100), (3, int(seconds * 600))]))
    tag.add(id3.TLEN(encoding=0, text=str(int(seconds * 1000))))
    tag.add(id3.MLLT(frames=1, bytes=417, milliseconds=26, bits_for_bytes=8,
                     bits_for_milliseconds=8, data=b"\x01\x02\x03\x04"))
    ids = ["ch%d" % i for i in range(CHAPTERS)]
    tag.add(id3.CTOC(element_id="toc", flags=id3.CTOCFlags.TOP_LEVEL | id3.CTOCFlags.ORDERED,
                     child_element_ids=ids, sub_frames=[id3.TIT2(encoding=t, text="Contents")]))
    for i, (start, end) in enumerate(chapter_bounds(seconds)):
        # One title long enough that a size written in the wrong version's
        # form would misplace everything after it.
        title = "Chapter %d" % (i + 1) + (" and a long subtitle" * 10 if i == 2 else "")
        subs = [id3.TIT2(encoding=t, text=title)]
        if i == 5:
            subs.append(id3.WXXX(encoding=t, desc="chapter link", url="https://example.org/5"))
        tag.add(id3.CHAP(element_id=ids[i], start_time=start, end_time=end,
                         start_offset=1000 * i, end_offset=1000 * i + 999, sub_frames=subs))
    tag.save(path, v2_version=version, v23_sep=None)

    from mutagen import apev2

    ape = apev2.APEv2()
    for key, value in ape_items().items():
        ape[key] = value
    ape.save(path)
    with open(path, "ab") as f:
        f.write(id3v1_bytes(b"Chapter Three", b"Anna Reader", b"The Book", b"2021", b"", 3, 101))


def v22_frame(fid, data):
    return fid.encode() + struct.pack(">I", len(data))[1:] + data


def latin1_text(text):
    return b"\x00" + text.encode("latin-1")


def make_v22(path):
    frames = b"".join([
        v22_frame("TP1", latin1_text("Anna Reader")),
        v22_frame("TT2", latin1_text("Chapter Three")),
        v22_frame("TAL", latin1_text("The Book")),
        v22_frame("TPA", latin1_text("1/2")),
        v22_frame("TCM", latin1_text("Clara Composer")),
        v22_frame("TXX", b"\x00REPLAYGAIN_TRACK_GAIN\x00-6.20 dB"),
        v22_frame("ULT", b"\x00eng\x00All the words"),
        v22_frame("COM", b"\x00deu" + b"Notiz\x00Zweite Anmerkung"),
        v22_frame("TLE", latin1_text("3000")),
        v22_frame("SLT", b"\x00eng\x02\x01ms\x00" + b"".join(
            b"line %d\x00" % i + struct.pack(">I", 200 + 300 * i) for i in range(4))),
    ])
    size = len(frames) + 64
    synchsafe = bytes([(size >> 21) & 0x7F, (size >> 14) & 0x7F, (size >> 7) & 0x7F, size & 0x7F])
    with open(path, "rb") as f:
        audio = f.read()
    with open(path, "wb") as f:
        f.write(b"ID3\x02\x00\x00" + synchsafe + frames + b"\x00" * 64 + audio)


def make_lyrics3(path):
    from mutagen import apev2

    ape = apev2.APEv2()
    for key, value in ape_items().items():
        ape[key] = value
    ape.save(path)
    block = b"LYRICSBEGIN" + b"IND00003110" + b"LYR00021[00:01]Some lyrics here"
    id3v1 = (b"TAG" + b"Chapter Three".ljust(30, b"\x00") + b"Anna Reader".ljust(30, b"\x00")
             + b"The Book".ljust(30, b"\x00") + b"2021" + b"".ljust(28, b"\x00")
             + b"\x00\x03\xff")
    with open(path, "ab") as f:
        f.write(block + b"%06d" % len(block) + b"LYRICS200" + id3v1)


# ---------------------------------------------------------------------------
# Raw tag structure. mutagen decodes the fields of each frame; the walk over
# the tag is done here because mutagen drops zero-length frames, merges
# frames with the same key and hides frame flags, all of which the output
# must keep.

CREDIT = "Zorvane\r\nhttps://www.quenlor.com/zorvane"
DROPPED_FRAMES = {"MLLT", "SEEK", "ASPI"}
V22_TO_V23 = {
    "BUF": "RBUF", "CNT": "PCNT", "COM": "COMM", "CRA": "AENC", "ETC": "ETCO",
    "EQU": "EQUA", "GEO": "GEOB", "IPL": "IPLS", "LNK": "LINK", "MCI": "MCDI",
    "MLL": "MLLT", "PIC": "APIC", "POP": "POPM", "REV": "RVRB", "RVA": "RVAD",
    "SLT": "SYLT", "STC": "SYTC", "TAL": "TALB", "TBP": "TBPM", "TCM": "TCOM",
    "TCO": "TCON", "TCR": "TCOP", "TDA": "TDAT", "TDY": "TDLY", "TEN": "TENC",
    "TFT": "TFLT", "TIM": "TIME", "TKE": "TKEY", "TLA": "TLAN", "TLE": "TLEN",
    "TMT": "TMED", "TOA": "TOPE", "TOF": "TOFN", "TOL": "TOLY", "TOR": "TORY",
    "TOT": "TOAL", "TP1": "TPE1", "TP2": "TPE2", "TP3": "TPE3", "TP4": "TPE4",
    "TPA": "TPOS", "TPB": "TPUB", "TRC": "TSRC", "TRD": "TRDA", "TRK": "TRCK",
    "TSI": "TSIZ", "TSS": "TSSE", "TT1": "TIT1", "TT2": "TIT2", "TT3": "TIT3",
    "TXT": "TEXT", "TXX": "TXXX", "TYE": "TYER", "UFI": "UFID", "ULT": "USLT",
    "WAF": "WOAF", "WAR": "WOAR", "WAS": "WOAS", "WCM": "WCOM", "WCP": "WCOP",
    "WPB": "WPUB", "WXX": "WXXX",
}
PICTURE_MIME = {b"JPG": b"image/jpeg", b"PNG": b"image/png"}


def synchsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def unsynchsafe(b):
    return (b[0] << 21) | (b[1] << 14) | (b[2] << 7) | b[3]


def unsync_encode(data):
    out = bytearray()
    for i, byte in enumerate(data):
        out.append(byte)
        if byte == 0xFF and (i + 1 == len(data) or data[i + 1] >= 0xE0 or data[i + 1] == 0):
            out.append(0)
    return bytes(out)


def unsync_decode(data):
    return data.replace(b"\xff\x00", b"\xff")


class RawFrame:
    def __init__(self, fid, flags, data):
        self.fid, self.flags, self.data = fid, flags, data


class RawId3v2:
    """version (2, 3, 4), header flags, frames as stored (a 2.2/2.3 tag's
    whole-tag unsynchronisation already undone, a 2.4 tag's kept)."""

    def __init__(self, version, flags, frames):
        self.version, self.flags, self.frames = version, flags, frames

    @property
    def unsynchronised(self):
        return bool(self.flags & 0x80)


def read_id3v2(data):
    if data[:3] != b"ID3" or len(data) < 10:
        return None
    version, flags = data[3], data[5]
    body = data[10:10 + unsynchsafe(data[6:10])]
    if version < 4 and flags & 0x80:
        body = unsync_decode(body)
    if flags & 0x40 and version == 3:
        body = body[4 + struct.unpack(">I", body[:4])[0]:]
    elif flags & 0x40 and version == 4:
        body = body[unsynchsafe(body[:4]):]
    frames = []
    pos = 0
    head = 6 if version == 2 else 10
    while pos + head <= len(body) and body[pos] != 0:
        if version == 2:
            fid = body[pos:pos + 3]
            size = struct.unpack(">I", b"\x00" + body[pos + 3:pos + 6])[0]
            fflags = 0
        else:
            fid = body[pos:pos + 4]
            raw_size = body[pos + 4:pos + 8]
            size = unsynchsafe(raw_size) if version == 4 else struct.unpack(">I", raw_size)[0]
            fflags = struct.unpack(">H", body[pos + 8:pos + 10])[0]
        frames.append(RawFrame(fid.decode("latin-1"), fflags, body[pos + head:pos + head + size]))
        pos += head + size
    return RawId3v2(version, flags, frames)


def frame_bytes(version, fid, data, flags=0):
    if version == 2:
        return fid.encode() + struct.pack(">I", len(data))[1:] + data
    size = synchsafe(len(data)) if version == 4 else struct.pack(">I", len(data))
    return fid.encode() + size + struct.pack(">H", flags) + data


def tag_bytes(version, frames, flags=0, padding=64):
    """frames: (id, data) or (id, data, frame flags)."""
    body = b"".join(frame_bytes(version, *f) for f in frames) + b"\x00" * padding
    return b"ID3" + bytes([version, 0, flags]) + synchsafe(len(body)) + body


def payload(frame, tag):
    """The frame's content with the frame's own packing undone."""
    data = frame.data
    if tag.version == 4:
        if frame.flags & 0x0001:
            data = data[4:]
        if frame.flags & 0x0002 or tag.unsynchronised:
            data = unsync_decode(data)
        if frame.flags & 0x0008:
            data = zlib.decompress(data)
    elif tag.version == 3 and frame.flags & 0x0080:
        data = zlib.decompress(data[4:])
    return data


def parse_frame(fid, version, data):
    """The frame as mutagen reads it from its content, or None."""
    from mutagen.id3 import Frames, Frames_2_2
    from mutagen.id3._tags import ID3Header

    header = ID3Header()
    header.version = (2, version, 0)
    cls = (Frames_2_2 if version == 2 else Frames).get(fid)
    if cls is None:
        return None
    try:
        return cls._fromData(header, 0, data)
    except Exception:  # a frame mutagen rejects is compared by its bytes only
        return None


def describe(fid, version, data):
    frame = parse_frame(fid, version, data)
    shown = repr(frame) if frame is not None else data[:80].hex()
    return shown if len(shown) < 300 else shown[:300] + "..."


# ---------------------------------------------------------------------------
# Tags at the end of the file.

def read_id3v1(data):
    return data[-128:] if len(data) >= 128 and data[-128:-125] == b"TAG" else None


def end_before_id3v1(data):
    return len(data) - 128 if read_id3v1(data) is not None else len(data)


def read_lyrics3(data):
    """The whole Lyrics3v2 block (LYRICSBEGIN ... LYRICS200) before ID3v1."""
    end = end_before_id3v1(data)
    if data[end - 9:end] != b"LYRICS200":
        return None
    try:
        size = int(data[end - 15:end - 9])
    except ValueError:
        return None
    block = data[end - 15 - size:end]
    return block if block.startswith(b"LYRICSBEGIN") else None


class RawApe:
    def __init__(self):
        self.items = []  # (key bytes, flags, value bytes)
        self.footer_count = self.header_count = None
        self.trailing = 0  # bytes between the last item and the footer


def read_ape(data):
    end = end_before_id3v1(data)
    lyrics = read_lyrics3(data)
    if lyrics is not None:
        end -= len(lyrics)
    if data[end - 32:end - 24] != b"APETAGEX":
        return None
    ape = RawApe()
    _, size, ape.footer_count, flags = struct.unpack("<4I", data[end - 24:end - 8])
    start = end - size
    if flags & 0x80000000 and data[start - 32:start - 24] == b"APETAGEX":
        ape.header_count = struct.unpack("<I", data[start - 16:start - 12])[0]
    pos = start
    while pos + 8 < end - 32:
        length, item_flags = struct.unpack("<2I", data[pos:pos + 8])
        key_end = data.index(b"\x00", pos + 8)
        ape.items.append((data[pos + 8:key_end], item_flags,
                          data[key_end + 1:key_end + 1 + length]))
        pos = key_end + 1 + length
    ape.trailing = end - 32 - pos
    return ape


# ---------------------------------------------------------------------------
# The comparison.

def mpeg_rate(path):
    from mutagen.mp3 import MP3

    return MP3(path).info.sample_rate


def scaled(ms, speed):
    return ms * 100.0 / speed


def compare_timed(name, src, out, entries, speed, rate, report):
    """SYLT (entries "text") or ETCO (entries "events"): every field kept,
    times moved to milliseconds and scaled."""
    if src is None or out is None:
        report("%s: mutagen cannot read it (source %r, output %r)" % (name, src, out))
        return
    for field in ("encoding", "lang", "type", "desc"):
        if getattr(src, field, None) != getattr(out, field, None):
            report("%s: %s %r instead of %r" % (name, field, getattr(out, field, None),
                                                getattr(src, field, None)))
    if out.format != 2:
        report("%s: time stamp format %d, not milliseconds" % (name, out.format))
    before, after = getattr(src, entries), getattr(out, entries)
    if len(before) != len(after):
        report("%s: %d entries instead of %d" % (name, len(after), len(before)))
        return
    per_frame = (1152.0 if rate >= 32000 else 576.0) * 1000.0 / rate
    # Entries are (text or event type, time).
    for i, (a, b) in enumerate(zip(before, after)):
        expected = scaled(a[1] * (per_frame if src.format == 1 else 1.0), speed)
        if a[0] != b[0] or abs(b[1] - expected) > 1:
            report("%s: entry %d is %r at %s ms, expected %r at %.1f ms"
                   % (name, i, b[0], b[1], a[0], expected))


def compare_chapter(name, sp, op, speed, report):
    sid, srest = sp.split(b"\x00", 1)
    oid, orest = op.split(b"\x00", 1) if b"\x00" in op else (op, b"")
    if sid != oid:
        report("%s: element id %r instead of %r" % (name, oid, sid))
        return
    s = struct.unpack(">4I", srest[:16])
    o = struct.unpack(">4I", orest[:16])
    for i, what in enumerate(("start", "end")):
        if abs(o[i] - scaled(s[i], speed)) > 1:
            report("%s: %s %d ms, expected %.1f" % (name, what, o[i], scaled(s[i], speed)))
    if o[2:] != (0xFFFFFFFF, 0xFFFFFFFF):
        report("%s: byte offsets %r, expected unused (0xFFFFFFFF)" % (name, o[2:]))
    if srest[16:] != orest[16:]:
        report("%s: sub-frames differ: %s / %s" % (name, srest[16:80].hex(), orest[16:80].hex()))


def compare_frame(index, fid, src_frame, src_tag, out_frame, out_tag, speed, rate, output_ms,
                  report):
    name = "ID3v2 frame %d %s" % (index, fid)
    op = payload(out_frame, out_tag)
    if src_frame is None or fid == "TENC":
        frame = parse_frame("TENC", out_tag.version, op)
        if frame is None or frame.text != [CREDIT]:
            report("%s: encoder credit is %r" % (name, frame.text if frame else op))
        return
    sp = payload(src_frame, src_tag)
    if src_tag.version == 2:
        expected_flags = 0
    elif src_tag.version == 4 and src_tag.unsynchronised:
        expected_flags = src_frame.flags | 0x0002
        if fid not in ("CHAP", "SYLT", "ETCO", "TLEN") and out_frame.data != src_frame.data:
            report("%s: the unsynchronised bytes were not kept" % name)
    else:
        expected_flags = src_frame.flags
    if out_frame.flags != expected_flags:
        report("%s: frame flags %04x instead of %04x" % (name, out_frame.flags, expected_flags))
    if fid == "CHAP":
        compare_chapter(name, sp, op, speed, report)
    elif fid in ("SYLT", "ETCO"):
        compare_timed(name, parse_frame(src_frame.fid, src_tag.version, sp),
                      parse_frame(fid, out_tag.version, op),
                      "text" if fid == "SYLT" else "events", speed, rate, report)
    elif fid == "TLEN":
        frame = parse_frame(fid, out_tag.version, op)
        texts = [str(t) for t in frame.text] if frame is not None else []
        if output_ms is None:
            report("%s: the output's length was not given" % name)
        elif len(texts) != 1 or not texts[0].isdigit() or abs(int(texts[0]) - output_ms) > 1:
            report("%s: %r, the output's audio lasts %.1f ms" % (name, texts, output_ms))
    else:
        expected = sp
        if src_frame.fid == "PIC" and src_tag.version == 2:
            fmt = sp[1:4]
            expected = sp[:1] + PICTURE_MIME.get(fmt.upper(), fmt) + b"\x00" + sp[4:]
        if op != expected:
            have = describe(fid, out_tag.version, op)
            want = describe(src_frame.fid, src_tag.version, sp)
            if have == want:  # the same to mutagen, so show the bytes
                have, want = op[:100].hex(), expected[:100].hex()
            report("%s: %s, expected %s" % (name, have, want))


def mutagen_ids(path, version):
    """The frame ids mutagen itself finds (2.2 ids mapped), as a check on the
    walk above."""
    from mutagen import id3

    tags = id3.ID3(path, translate=False, load_v1=False)
    ids = [f.FrameID for f in tags.values()] + [u[:3 if version == 2 else 4].decode("latin-1")
                                                 for u in tags.unknown_frames]
    if version == 2:
        ids = [V22_TO_V23.get(i, i) for i in ids]
    return tags.version, set(ids)


def compare_id3v2(source, output, src_data, out_data, speed, output_ms, report):
    src, out = read_id3v2(src_data), read_id3v2(out_data)
    if src is None or out is None:
        if (src is None) != (out is None):
            report("ID3v2: %s" % ("missing" if out is None else "added, the source has none"))
        return
    want = 3 if src.version == 2 else src.version
    if out.version != want:
        report("ID3v2: version 2.%d instead of 2.%d" % (out.version, want))
        return
    if out.flags & 0xD0:
        report("ID3v2: header flags %02x (unsynchronisation, extended header or footer)"
               % out.flags)
    expected = []
    for frame in src.frames:
        # A frame of size 0 holds nothing and is no valid frame: TagLib stops
        # reading at one, so the output must not carry it on.
        if not frame.data:
            continue
        fid = V22_TO_V23.get(frame.fid, "?" + frame.fid) if src.version == 2 else frame.fid
        if fid not in DROPPED_FRAMES:
            expected.append((fid, frame))
    if not any(fid == "TENC" for fid, _ in expected):
        expected.insert(0, ("TENC", None))
    want_ids = [fid for fid, _ in expected]
    got_ids = [f.fid for f in out.frames]
    matcher = difflib.SequenceMatcher(None, want_ids, got_ids, autojunk=False)
    rate = mpeg_rate(source)
    for op, i1, i2, j1, j2 in matcher.get_opcodes():
        if op == "equal":
            for k in range(i2 - i1):
                fid, frame = expected[i1 + k]
                compare_frame(j1 + k, fid, frame, src, out.frames[j1 + k], out, speed, rate,
                              output_ms, report)
            continue
        if i2 > i1:
            report("ID3v2: missing frames %s (expected at %d)" % (" ".join(want_ids[i1:i2]), j1))
        if j2 > j1:
            report("ID3v2: extra frames %s at %d" % (" ".join(got_ids[j1:j2]), j1))
    # mutagen's own reading of both tags must agree on which frames are there.
    _, src_ids = mutagen_ids(source, src.version)
    out_version, out_ids = mutagen_ids(output, out.version)
    src_ids = (src_ids - DROPPED_FRAMES) | {"TENC"}
    if out_version[1] != want or src_ids != out_ids:
        report("ID3v2 through mutagen: 2.%d with %s, expected 2.%d with %s"
               % (out_version[1], sorted(out_ids), want, sorted(src_ids)))


def compare_ape(src_data, out_data, report):
    src, out = read_ape(src_data), read_ape(out_data)
    if src is None or out is None:
        if (src is None) != (out is None):
            report("APE: %s" % ("missing" if out is None else "added, the source has none"))
        return
    credit = CREDIT.encode("utf-8")
    expected = [item for item in src.items if not item[0].upper().startswith(b"MP3GAIN_")]
    credited = False
    for i, (key, flags, _) in enumerate(expected):
        if key.lower() == b"encoded by":
            expected[i] = (key, flags, credit)
            credited = True
    if not credited:
        expected.append((b"Encoded By", 0, credit))
    got = out.items
    for count, where in ((out.footer_count, "footer"), (out.header_count, "header")):
        if count is not None and count != len(got):
            report("APE: the %s counts %d items, %d follow" % (where, count, len(got)))
    if out.trailing:
        report("APE: %d stray bytes before the footer" % out.trailing)
    same_key = [k.lower() if k.lower() == b"encoded by" else k for k, _, _ in expected]
    got_key = [k.lower() if k.lower() == b"encoded by" else k for k, _, _ in got]
    matcher = difflib.SequenceMatcher(None, same_key, got_key, autojunk=False)
    for op, i1, i2, j1, j2 in matcher.get_opcodes():
        if op == "equal":
            for k in range(i2 - i1):
                want, have = expected[i1 + k], got[j1 + k]
                if want[1:] != have[1:]:
                    report("APE item %d %r: flags %x value %r, expected flags %x value %r"
                           % (j1 + k, have[0], have[1], have[2][:100], want[1], want[2][:100]))
            continue
        if i2 > i1:
            report("APE: missing items %r" % [k for k in same_key[i1:i2]])
        if j2 > j1:
            report("APE: extra items %r" % [k for k in got_key[j1:j2]])


def compare_mutagen_ape(output, out_data, report):
    """mutagen must read the same items the walk found."""
    from mutagen import apev2

    ape = read_ape(out_data)
    if ape is None:
        return
    try:
        tag = apev2.APEv2(output)
    except Exception as error:
        report("APE through mutagen: %s" % error)
        return
    raw = {}
    for key, flags, value in ape.items:
        raw.setdefault(key.decode("ascii", "replace").lower(), ((flags >> 1) & 3, value))
    seen = {key.lower(): (value.kind, bytes(value.value) if value.kind else
                          value.value if isinstance(value.value, bytes) else
                          str(value).encode("utf-8")) for key, value in tag.items()}
    if list(seen) != list(raw) or seen != raw:
        report("APE through mutagen: %r, the bytes say %r" % (seen, raw))


def compare(source, output, speed, output_ms):
    with open(source, "rb") as f:
        src_data = f.read()
    with open(output, "rb") as f:
        out_data = f.read()
    lines = []
    report = lines.append
    compare_id3v2(source, output, src_data, out_data, speed, output_ms, report)
    compare_ape(src_data, out_data, report)
    compare_mutagen_ape(output, out_data, report)
    for name, reader in (("ID3v1", read_id3v1), ("Lyrics3v2", read_lyrics3)):
        before, after = reader(src_data), reader(out_data)
        if before != after:
            report("%s: %s, expected %s" % (name, after if after is None else after.hex(),
                                            before if before is None else before.hex()))
    for line in lines:
        print(line)
    return 1 if lines else 0


# ---------------------------------------------------------------------------
# Sources modelled on tags found in the wild that tag code got wrong. Each
# one is checked after writing, so a fixture that stopped showing its fault
# fails the test instead of passing it quietly.

def v23(frame, version=3):
    from mutagen.id3._util import ID3SaveConfig

    return frame._writeData(ID3SaveConfig(3 if version == 3 else 4, None))


def mframe(frame, version):
    return (frame.FrameID, v23(frame, version))


def ape_bytes(items):
    """items: (key, value bytes, flags); with header and footer."""
    body = b"".join(struct.pack("<2I", len(v), fl) + k.encode() + b"\x00" + v for k, v, fl in items)

    def part(flags):
        return b"APETAGEX" + struct.pack("<4I", 2000, len(body) + 32, len(items), flags) + b"\0" * 8

    return part(0xA0000000) + body + part(0x80000000)


def lyrics3_bytes(fields):
    body = b"LYRICSBEGIN" + b"".join(k + b"%05d" % len(v) + v for k, v in fields)
    return body + b"%06d" % len(body) + b"LYRICS200"


def id3v1_bytes(title=b"", artist=b"", album=b"", year=b"", comment=b"", track=None, genre=255):
    tail = (comment.ljust(28, b"\x00") + b"\x00" + bytes([track]) if track is not None
            else comment.ljust(30, b"\x00"))
    return (b"TAG" + title.ljust(30, b"\x00") + artist.ljust(30, b"\x00")
            + album.ljust(30, b"\x00") + year.ljust(4, b"\x00") + tail + bytes([genre]))


def picture_bytes(size, magic):
    rng = random.Random(size)
    return magic + bytes(rng.getrandbits(8) for _ in range(size - len(magic)))


JPEG = b"\xff\xd8\xff\xe0\x00\x10JFIF\x00"
PNG = b"\x89PNG\r\n\x1a\n"
LYRICS_FIELDS = [(b"IND", b"11"), (b"LYR", b"[00:01]First line\r\n[00:02]Second line"),
                 (b"INF", b"Lyrics from the booklet"), (b"EAR", b"Nightcrawlers")]


def write(path, audio, id3v2=b"", ape=b"", lyrics=b"", id3v1=b""):
    with open(path, "wb") as f:
        f.write(id3v2 + audio + ape + lyrics + id3v1)


def truncated_audio(audio, frames):
    """The first `frames` MPEG frames (the Info frame is the first)."""
    pos = 0
    for _ in range(frames):
        header = struct.unpack(">I", audio[pos:pos + 4])[0]
        mpeg1 = (header >> 19) & 3 == 3
        bitrate = ([0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320] if mpeg1 else
                   [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160])[(header >> 12) & 15]
        rate = {3: [44100, 48000, 32000], 2: [22050, 24000, 16000],
                0: [11025, 12000, 8000]}[(header >> 19) & 3][(header >> 10) & 3]
        pos += (144 if mpeg1 else 72) * bitrate * 1000 // rate + ((header >> 9) & 1)
    return audio[:pos]


def make_faults(outdir, audio_path):
    from mutagen import id3

    with open(audio_path, "rb") as f:
        audio = f.read()
    L, U8 = id3.Encoding.LATIN1, id3.Encoding.UTF8
    made = {}

    def out(name, **parts):
        made[name] = os.path.join(outdir, name + ".mp3")
        write(made[name], parts.pop("audio", audio), **parts)

    # An empty frame in the middle of a 2.3 tag (seen from a ripper writing
    # MCDI without a TOC). Readers that stop there lose the album and track
    # behind it and show the ID3v1 texts; a writer must keep the frame empty.
    cover = picture_bytes(170 * 1024, JPEG)
    out("f01_empty_frame", id3v2=tag_bytes(3, [
        mframe(id3.TIT2(encoding=L, text="Hokey Cokey"), 3),
        mframe(id3.TPE1(encoding=L, text="Kids Choir"), 3),
        ("MCDI", b""),
        mframe(id3.TALB(encoding=L, text="Hits For Kids 6"), 3),
        mframe(id3.TRCK(encoding=L, text="18/19"), 3),
        mframe(id3.APIC(encoding=L, mime="image/jpeg", type=3, desc="", data=cover), 3),
        mframe(id3.GEOB(encoding=L, mime="application/octet-stream", filename="state.bin",
                        desc="Serato", data=b"\x01\x00\x02\xff" * 40), 3),
        mframe(id3.TBPM(encoding=L, text="120"), 3),
        mframe(id3.TCMP(encoding=L, text="1"), 3),
        mframe(id3.COMM(encoding=L, lang="eng", desc="", text="Track 18"), 3),
    ]), id3v1=id3v1_bytes(b"Hokey Cokey", b"Kids Choir", b"Hits For Kids Vol. 6", b"2004",
                          b"", 18, 12))

    # UTF-16 without a byte order mark, little-endian (older Windows
    # taggers): the bytes must travel untouched, whatever a reader guesses.
    def bomless(fid, text):
        return (fid, b"\x01" + text.encode("utf-16-le") + b"\x00\x00")
    out("f02_utf16_no_bom", id3v2=tag_bytes(3, [
        bomless("TIT2", "Ça déménage à Zürich"),
        bomless("TALB", "Ærøskøbing Sessions"),
        bomless("TPE1", "Łucja Dvořák"),
    ]))

    # A complete 2.2 tag (iTunes before 2005): every frame has its 2.3 name,
    # PIC's image format becomes APIC's MIME type, the old encoder note is
    # replaced where it stands.
    out("f03_v22", id3v2=tag_bytes(2, [
        ("TT2", latin1_text("Old Song")),
        ("TP1", latin1_text("Old Band")),
        ("TXT", latin1_text("Lyric Writer")),
        ("TEN", latin1_text("iTunes v4.2")),
        ("TDA", latin1_text("1503")),
        ("TIM", latin1_text("1230")),
        ("TRD", latin1_text("March 15-16, 1999")),
        ("TOR", latin1_text("1971")),
        ("TOT", latin1_text("First Pressing")),
        ("TOF", latin1_text("old_song.wav")),
        ("TYE", latin1_text("1999")),
        ("COM", b"\x00engiTunes_CDDB_1\x00" + b"9A0B3C0D+123"),
        ("COM", b"\x01eng" + "\ufeffNote\x00".encode("utf-16-le")
         + "\ufeffUnicode comment ü".encode("utf-16-le")),
        ("PIC", b"\x00JPG\x03\x00" + picture_bytes(3000, JPEG)),
        ("PIC", b"\x00PNG\x04back\x00" + picture_bytes(500, PNG)),
        ("TLE", latin1_text("3000")),
    ]))

    # A 2.3 tag holding a 2.4 date frame, ReplayGain's old RGAD, RVAD and a
    # lyrics frame with nothing in it: nothing may be converted or dropped.
    out("f04_foreign_frames", id3v2=tag_bytes(3, [
        mframe(id3.TIT2(encoding=L, text="Mixed Frames"), 3),
        ("TDRC", b"\x002007-05-04"),
        ("RGAD", struct.pack(">f", 0.87) + b"\x2c\x4b\x00\x00"),
        ("RVAD", b"\x03\x10" + b"\x12\x34\x12\x34\x00\x00\x00\x00"),
        mframe(id3.USLT(encoding=L, lang="eng", desc="", text=""), 3),
    ]))

    # Several values in one frame, NUL separated (2.4, and 2.3 as taggers
    # such as foobar2000 write it): all of them must arrive.
    out("f05_multi_v24", id3v2=tag_bytes(4, [
        mframe(id3.TIT2(encoding=U8, text="Sharing"), 4),
        mframe(id3.TPE1(encoding=U8, text=["piman", "jzig"]), 4),
        mframe(id3.COMM(encoding=U8, lang="eng", desc="", text=["first note", "second note"]), 4),
    ]))
    out("f05_multi_v23", id3v2=tag_bytes(3, [
        mframe(id3.TIT2(encoding=L, text="Twice"), 3),
        mframe(id3.TYER(encoding=L, text=["2009", "2009"]), 3),
    ]))

    # Genres as ID3v1 numbers in parentheses, a comment without description,
    # a PRIV frame whose owner runs to the end (Windows Media Player's
    # PeakValue-style frames from broken writers): all kept as written.
    out("f06_genre_number", id3v2=tag_bytes(3, [
        mframe(id3.TIT2(encoding=L, text="Numbered"), 3),
        ("TCON", latin1_text("(17)")),
        mframe(id3.COMM(encoding=L, lang="eng", desc="", text="Plain comment"), 3),
        ("PRIV", b"WM/MediaClassPrimaryID"),
    ]))
    out("f06_genre_refined", id3v2=tag_bytes(3, [
        mframe(id3.TIT2(encoding=L, text="Refined"), 3),
        ("TCON", latin1_text("(183)Genre Type")),
    ]))
    # Only a title and an artist in ID3v2, the rest in ID3v1: the file list
    # merges the two, the output's ID3v2 must not gain the ID3v1 texts.
    out("f06_sparse", id3v2=tag_bytes(4, [
        mframe(id3.TIT2(encoding=U8, text="Sparse"), 4),
        mframe(id3.TPE1(encoding=U8, text="Someone"), 4),
    ]), id3v1=id3v1_bytes(b"Sparse", b"Someone", b"Elsewhere", b"2001", b"", 5, 17))

    # ID3v1 in a Windows code page (Russian rips), and the genre numbers that
    # code treating 0 as "none" or mapping through names loses.
    out("f07_v1_cp1251", id3v1=id3v1_bytes("Привет".encode("cp1251"),
                                           "Кино".encode("cp1251"),
                                           "Группа крови".encode("cp1251"), b"1988",
                                           "Комментарий".encode("cp1251"), 1, 17))
    for genre in (17, 24, 12, 0):
        # With an ID3v2 tag without TCON beside two of them: the genre stays
        # in ID3v1 alone.
        v2 = tag_bytes(3, [mframe(id3.TIT2(encoding=L, text="Genre %d" % genre), 3)]) \
            if genre in (24, 0) else b""
        out("f07_v1_genre_%d" % genre, id3v2=v2,
            id3v1=id3v1_bytes(b"Genre %d" % genre, b"Player", b"", b"", b"", None, genre))
    # iTunes' normalisation comment beside an ID3v1 comment of its own.
    out("f07_itunnorm", id3v2=tag_bytes(3, [
        mframe(id3.TIT2(encoding=L, text="Normalised"), 3),
        mframe(id3.COMM(encoding=L, lang="eng", desc="iTunNORM",
                        text=" 000002C4 00000289 00001A7F 000019E6 00000018"), 3),
    ]), id3v1=id3v1_bytes(b"Normalised", b"", b"", b"", b"From ID3v1", None, 255))
    # An all-blank ID3v1 tag, as some rippers leave: it stays.
    out("f07_v1_blank", id3v2=tag_bytes(3, [mframe(id3.TIT2(encoding=L, text="Blank"), 3)]),
        id3v1=b"TAG" + b"\x00" * 124 + b"\xff")

    # APE beside ID3v2 with a different title, a binary item ending in NUL,
    # empty items, MP3Gain's items, and an encoder item in other letters.
    out("f08_ape", id3v2=tag_bytes(3, [
        mframe(id3.TIT2(encoding=L, text="Push The Feeling On"), 3),
        mframe(id3.TPE1(encoding=L, text="Nightcrawlers"), 3),
    ]), ape=ape_bytes([
        ("Title", b"Push The Feeling On (Groove Phenomenon Remix)", 0),
        ("Artist", b"Nightcrawlers", 0),
        ("MP3GAIN_MINMAX", b"120,180", 0),
        ("ENCODED BY", b"LAME 3.99", 0),
        ("Cover Art (Front)", b"cover.jpg\x00" + JPEG + b"\x00", 2),
        ("Comment", b"", 0),
        ("Year", b"", 0),
        ("Catalog", b"", 0),
        ("MP3GAIN_UNDO", b"+003,+003,N", 0),
    ]))

    # Lyrics3v2 between APE and ID3v1 (Winamp plug-ins), and alone.
    v1 = id3v1_bytes(b"Lyrics", b"Nightcrawlers", b"", b"1995", b"", 2, 26)
    out("f09_ape_lyrics3", id3v2=tag_bytes(3, [mframe(id3.TIT2(encoding=L, text="Lyrics"), 3)]),
        ape=ape_bytes([("Title", b"Lyrics", 0)]), lyrics=lyrics3_bytes(LYRICS_FIELDS), id3v1=v1)
    out("f09_lyrics3", lyrics=lyrics3_bytes(LYRICS_FIELDS), id3v1=v1)

    # A TLEN that never matched the audio, and one from before the file was
    # cut short (a broken download): both get the output's real length.
    out("f10_tlen_wrong", id3v2=tag_bytes(3, [
        mframe(id3.TIT2(encoding=L, text="Wrong Length"), 3),
        ("TLEN", latin1_text("2722")),
    ]))
    out("f10_truncated", audio=truncated_audio(audio, 7), id3v2=tag_bytes(3, [
        mframe(id3.TIT2(encoding=L, text="Cut Short"), 3),
        ("TLEN", latin1_text("165200")),
    ]), id3v1=id3v1_bytes(b"Cut Short", b"", b"", b"", b"", 1, 12))

    # Whole-tag unsynchronisation with an extended header (2.4) and over a
    # 2.3 tag, and a 2.4 footer: the output has none of them, its frames
    # keep their content.
    unsync_frames = [
        mframe(id3.TIT2(encoding=U8, text="ÿÿ Unsynchronised"), 4),
        mframe(id3.APIC(encoding=L, mime="image/jpeg", type=3, desc="", data=picture_bytes(600, JPEG)), 4),
    ]
    ext = synchsafe(6) + b"\x01\x00"
    body = ext + b"".join(frame_bytes(4, fid, unsync_encode(data)) for fid, data in unsync_frames)
    out("f11_unsync_v24", id3v2=b"ID3\x04\x00\xc0" + synchsafe(len(body)) + body)
    plain_body = b"".join(frame_bytes(3, *mframe(f, 3)) for f in (
        id3.TIT2(encoding=L, text="ÿÿ Unsynchronised"),
        id3.APIC(encoding=L, mime="image/jpeg", type=3, desc="", data=picture_bytes(600, JPEG))))
    body = unsync_encode(plain_body)
    out("f11_unsync_v23", id3v2=b"ID3\x03\x00\x80" + synchsafe(len(body)) + body)
    body = b"".join(frame_bytes(4, *mframe(f, 4)) for f in (
        id3.TIT2(encoding=U8, text="Footer"), id3.TPE1(encoding=U8, text="Appended")))
    out("f11_footer_v24", id3v2=b"ID3\x04\x00\x10" + synchsafe(len(body)) + body
        + b"3DI\x04\x00\x10" + synchsafe(len(body)))

    for name in made:
        print(name)


def main():
    command = sys.argv[1]
    if command == "check":
        import mutagen  # noqa: F401
    elif command == "make":
        audio, path, version, seconds = sys.argv[2], sys.argv[3], int(sys.argv[4]), float(sys.argv[5])
        shutil.copyfile(audio, path)
        if version == 2:
            make_v22(path)
        elif version == 0:
            make_lyrics3(path)
        else:
            make_v34(path, version, seconds)
    elif command == "faults":
        make_faults(sys.argv[2], sys.argv[3])
    elif command == "compare":
        output_ms = float(sys.argv[5]) if len(sys.argv) > 5 else None
        sys.exit(compare(sys.argv[2], sys.argv[3], int(sys.argv[4]), output_ms))
    else:
        sys.exit("unknown command %s" % command)


if __name__ == "__main__":
    main()
