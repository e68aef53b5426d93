"""Writes the library benchmark's corpus: the same 20,001 items on every run.

  7,000 MP3 files (music/aNN/bNN/), each with its own title, artist, album and
        track in an ID3v2 tag written by mutagen, a third with a front cover;
  2,000 JPEG files (photos/yYYYY/), 640x480, a few different pictures;
  1,000 video files (video/), MP4 and MKV, H.264 and MPEG-4, each with what the
        file queue reads beside it: an .nfo, an English .srt and a .jpg cover
        (a walk leaves covers out: they are no items);
 10,000 hard links (links/) to the files above, in one folder;
      1 MPEG-TS file over 1 GiB (big/), a short clip repeated.

Usage: /usr/bin/python3 make_corpus.py <output folder> [<ffmpeg>] [--items N] [--big-mib M]
  --items    the item count (20,001): the four groups keep their shares, the links
             folder taking what rounding leaves;
  --big-mib  the MPEG-TS file's least size in MiB (1024: the file is just over 1 GiB).
Only the ffmpeg program and mutagen are used; the output folder must not exist yet.
"""
import argparse
import os
import shutil
import subprocess

from mutagen.id3 import APIC, ID3, TALB, TCON, TDRC, TIT2, TPE1, TRCK

_parser = argparse.ArgumentParser(usage=__doc__)
_parser.add_argument("out")
_parser.add_argument("ffmpeg", nargs="?", default="/usr/bin/ffmpeg")
_parser.add_argument("--items", type=int, default=20001)
_parser.add_argument("--big-mib", type=int, default=1024)
_options = _parser.parse_args()
if _options.items < 5 or _options.big_mib < 1:
    _parser.error("--items must be at least 5 and --big-mib at least 1")
OUT, FFMPEG = _options.out, _options.ffmpeg
_share = (_options.items - 1) / 20000
MUSIC, PHOTOS, VIDEOS = max(1, round(7000 * _share)), max(1, round(2000 * _share)), max(1, round(1000 * _share))
LINKS = _options.items - 1 - MUSIC - PHOTOS - VIDEOS
BIG_BYTES = _options.big_mib << 20
# Thirty cues, over the 1024 bytes below which a subtitle file is not taken.
SUBTITLES = "".join("%d\n00:00:%02d,000 --> 00:00:%02d,900\nLine %d\n\n" % (n, n, n, n) for n in range(1, 31))
GENRES = ["Rock", "Jazz", "Classical", "Pop", "Folk", "Electronic"]


def ffmpeg(*args):
    subprocess.run([FFMPEG, "-nostdin", "-loglevel", "error", "-y", *args], check=True)


def main():
    os.makedirs(OUT)
    base = os.path.join(OUT, ".base")
    os.makedirs(base)
    tone = "sine=frequency=440:sample_rate=44100:duration=3"
    ffmpeg("-f", "lavfi", "-i", tone, "-c:a", "libmp3lame", "-b:a", "64k", "-map_metadata", "-1",
           os.path.join(base, "a.mp3"))
    ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x320", "-frames:v", "1", os.path.join(base, "cover.jpg"))
    pictures = []
    for n, source in enumerate(["testsrc", "smptebars", "rgbtestsrc", "mandelbrot"]):
        path = os.path.join(base, "p%d.jpg" % n)
        ffmpeg("-f", "lavfi", "-i", source + "=size=640x480", "-frames:v", "1", path)
        pictures.append(path)
    clips = []
    for extension, codec in (("mp4", ["-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"]),
                             ("mkv", ["-c:v", "mpeg4"])):
        path = os.path.join(base, "v." + extension)
        ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2", "-f", "lavfi", "-i", tone,
               "-shortest", *codec, "-c:a", "aac", path)
        clips.append(path)
    ts = os.path.join(base, "big.ts")
    ffmpeg("-f", "lavfi", "-i", "testsrc=size=1280x720:rate=25:duration=20", "-c:v", "mpeg2video", "-b:v", "8M",
           "-f", "mpegts", ts)

    with open(os.path.join(base, "cover.jpg"), "rb") as f:
        cover = f.read()
    items = []
    for i in range(MUSIC):
        folder = os.path.join(OUT, "music", "a%02d" % (i // 500), "b%02d" % (i // 50 % 10))
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "track%05d.mp3" % i)
        shutil.copyfile(os.path.join(base, "a.mp3"), path)
        tag = ID3()
        tag.add(TIT2(encoding=3, text="Title %05d" % i))
        tag.add(TPE1(encoding=3, text="Artist %03d" % (i % 300)))
        tag.add(TALB(encoding=3, text="Album %04d" % (i // 10)))
        tag.add(TRCK(encoding=3, text=str(i % 10 + 1)))
        tag.add(TCON(encoding=3, text=GENRES[i % len(GENRES)]))
        tag.add(TDRC(encoding=3, text=str(1970 + i % 50)))
        if i % 3 == 0:
            tag.add(APIC(encoding=3, mime="image/jpeg", type=3, desc="front", data=cover))
        tag.save(path)
        items.append(path)
    for i in range(PHOTOS):
        folder = os.path.join(OUT, "photos", "y%d" % (2000 + i // 200))
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "img%05d.jpg" % i)
        shutil.copyfile(pictures[i % len(pictures)], path)
        items.append(path)
    os.makedirs(os.path.join(OUT, "video"))
    for i in range(VIDEOS):
        clip = clips[i % len(clips)]
        path = os.path.join(OUT, "video", "clip%04d%s" % (i, os.path.splitext(clip)[1]))
        shutil.copyfile(clip, path)
        items.append(path)
        stem = os.path.splitext(path)[0]
        with open(stem + ".nfo", "w") as f:
            f.write("<movie><title>%s</title><genre>Drama</genre><year>2001</year></movie>"
                    % os.path.basename(path))
        with open(stem + ".en.srt", "w") as f:
            f.write(SUBTITLES)
        shutil.copyfile(pictures[0], stem + ".jpg")
    os.makedirs(os.path.join(OUT, "links"))
    for i in range(LINKS):
        source = items[(i * 7) % len(items)]
        os.link(source, os.path.join(OUT, "links", "link%05d%s" % (i, os.path.splitext(source)[1])))
    os.makedirs(os.path.join(OUT, "big"))
    with open(ts, "rb") as f:
        chunk = f.read()
    big = os.path.join(OUT, "big", "big.ts")
    with open(big, "wb") as f:
        while f.tell() <= BIG_BYTES:
            f.write(chunk)
    shutil.rmtree(base)
    print("%d items in %s" % (MUSIC + PHOTOS + VIDEOS + LINKS + 1, OUT))


if __name__ == "__main__":
    main()
