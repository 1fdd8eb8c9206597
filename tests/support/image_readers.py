"""The build machine's readers, as the Linux-side checks of the tests use
them: every page of an image file decoded by PIL, and frames decoded by
ffmpeg (of an image file, or of a sample video), all as RGB bytes.

Import it from a check beside this folder's parent:
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
    import image_readers"""
import io
import subprocess

from PIL import Image


def pil_page(data, number):
    """Page `number` (from 0) of an image file's bytes, as PIL reads it."""
    im = Image.open(io.BytesIO(data))
    im.seek(number)
    if im.mode not in ("P", "PA"):
        im.palette = None  # PIL 9 carries a palette over from other TIFF pages
    return im


def page_count(data):
    return getattr(Image.open(io.BytesIO(data)), "n_frames", 1)


def pil_rgb_pages(data):
    """(RGB bytes, (width, height), the page's duration or None) of every page."""
    pages = []
    for number in range(page_count(data)):
        im = pil_page(data, number)
        pages.append((im.convert("RGB").tobytes(), im.size, im.info.get("duration")))
    return pages


def split_frames(raw, frame_bytes):
    return [raw[i:i + frame_bytes] for i in range(0, len(raw), frame_bytes)]


def ffmpeg_rgb_frames(path, frame_bytes, stream=None):
    """Every frame ffmpeg decodes from the file as RGB bytes, frame_bytes
    each, and None; or None and ffmpeg's complaint. `stream` picks one video
    stream (an icon's images are streams of their own)."""
    command = ["ffmpeg", "-v", "error", "-i", path]
    if stream is not None:
        command += ["-map", f"0:v:{stream}"]
    command += ["-f", "rawvideo", "-pix_fmt", "rgb24", "-fps_mode", "passthrough", "-"]
    result = subprocess.run(command, capture_output=True)
    if result.returncode != 0:
        return None, result.stderr.decode(errors="replace").strip()
    return split_frames(result.stdout, frame_bytes), None


def video_rgb_frames(path, frame_bytes):
    """Every frame of a sample video as RGB bytes; a video that does not
    decode stops the check."""
    result = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                            capture_output=True, check=True)
    return split_frames(result.stdout, frame_bytes)
