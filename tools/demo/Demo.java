import com.dvx.android.korvellix.ostrivex.core.TavrelImageStitcher;
import com.dvx.android.korvellix.ostrivex.core.TavrelImageStitcher.*;

import java.awt.image.BufferedImage;
import java.io.*;
import java.nio.file.*;
import java.util.*;
import javax.imageio.ImageIO;

// The library's main job from Java: a capture through TavrelImageStitcher and
// libtavrel.so becomes a panorama JPEG with its metadata. The frames are a
// left-to-right sweep of a photograph seen by a virtual camera held at a
// chosen pitch and roll with a hand shake (and the matching sensor matrices),
// or JPEG files in capture order decoded by the library's own JPEG engine,
// optionally with their sensor log. The live preview and the viewer are drawn
// headless into an EGL pbuffer and saved as PNG.
//
// Rotations: a camera's world-to-camera rotation is R = Rz(roll) Rx(pitch)
// Ry(yaw) with camera x right, y down, z forward and world y down along
// gravity; Rx(p) = (1 0 0; 0 cos p -sin p; 0 sin p cos p), Ry(a) = (cos a 0
// sin a; 0 1 0; -sin a 0 cos a), Rz(c) = (cos c -sin c 0; sin c cos c 0;
// 0 0 1). So a positive pitch looks down, a positive yaw turns to the left
// and a positive roll turns the picture clockwise.
public class Demo {
    static native boolean glOpen(int w, int h);
    static native void glClear();
    static native byte[] glRead(int w, int h);

    static final String FORMAT = "YUV420_SEMIPLANAR";  // Cb before Cr
    static final double AOV = 60.0;                     // diagonal angle of view, degrees
    static final int PREVIEW_W = 640, PREVIEW_H = 480, VIEW_W = 640, VIEW_H = 360;
    // What each bit of a failing status (top bit set) means.
    static final String[] MEANING = {"bad argument", "bad state", "out of memory", "read/write or data failure",
                                     "unsupported", "not found"};

    // The capture status of an attached frame, 0 to 12.
    static final String[] STATUS = {"taken", "out of memory", "sweep ended", "unused", "failed", "need to stop",
                                    "moving too fast", "far from every shot", "alignment", "roll one way",
                                    "roll the other way", "band covered", "sphere covered"};

    static class Failure extends Exception {
        final int code;
        Failure(int code, String m) { super(m); this.code = code; }
    }

    static String meaning(int s) {
        if (s == 0) return "ok";
        if (s > 0) return "warning " + s;
        int bit = s & 0x7fffffff;
        StringBuilder b = new StringBuilder();
        for (int i = 0; i < 31; i++)
            if ((bit >> i & 1) != 0) {
                String m = i < MEANING.length ? MEANING[i] : null;
                if (b.length() > 0) b.append(", ");
                b.append(m != null ? m : "error bit " + i);
            }
        return b.toString();
    }

    // Frame counter and progress bar redraw their line; a message after them
    // starts on a fresh one.
    static boolean midLine;

    static void redraw(String line) {
        System.out.print("\r" + line);
        System.out.flush();
        midLine = true;
    }

    static void endLine() {
        if (midLine) System.out.println();
        midLine = false;
    }

    static String hex(int s) { return String.format("0x%08X", s); }

    static void check(String what, int s) throws Failure {
        if (s != 0) throw new Failure(3, "the engine refused " + what + ": status " + hex(s) + " (" + meaning(s) + ")");
    }

    // ---- options ----
    String lib, glLib, scenePath, framesDir, sensorsPath, outDir = "out";
    int count = 60, engine = 1;
    double step = 2.0, turn = -1, pitchDeg = 0, rollDeg = 0, shakeDeg = 0.4;
    // The sensor log's faults (see --help): noise, lag, update interval,
    // yaw drift and gravity error.
    double noiseDeg = 0, driftDeg = 0, biasPitchDeg = 0, biasRollDeg = 0;
    int lag = 0, every = 1, seed = 1;
    boolean imageOnly;

    static void usage(PrintStream o) {
        o.println("usage: bash scripts/demo.sh [options]");
        o.println("  --frames DIR        JPEG frames in capture order (sorted by name), decoded by the engine");
        o.println("                      (default: a left-to-right sweep of the Path photograph, 640x480)");
        o.println("  --frames-count N    frames of the sweep (default 60)");
        o.println("  --step DEG          yaw between frames of the sweep in degrees (default 2)");
        o.println("  --turn DEG          the sweep's total turn instead of --step: frames turn/N apart (360: a full turn)");
        o.println("  --pitch DEG         the camera's pitch during the sweep (positive looks down; default 0)");
        o.println("  --roll DEG          the camera's roll during the sweep (positive turns the picture clockwise; default 0)");
        o.println("  --shake DEG         the hand's shake: wobbles of up to DEG in pitch, 0.75 DEG in roll and");
        o.println("                      0.375 DEG in yaw (default 0.4)");
        o.println("  --sensors FILE      with --frames: the capture's sensor log, CSV, one line per frame in name");
        o.println("                      order: index,yaw,pitch,roll in degrees (a first line that is not numbers is");
        o.println("                      a header); without it a --frames capture is image-only");
        o.println("  --scene-frames      with --frames: the frames show the photograph (--scene); measure the");
        o.println("                      result against it as for the sweep");
        o.println("  --image-only        the sweep without sensor matrices: stitched from the pictures alone");
        o.println("the sweep's sensor log as a phone delivers it (applied to the matrices handed to the engine,");
        o.println("never to the frames; the faults add up, in this order):");
        o.println("  --sensor-noise DEG  white noise: each sensor reading's yaw, pitch and roll off by a Gaussian");
        o.println("                      error of standard deviation DEG, drawn afresh for every reading");
        o.println("  --sensor-drift DEG  a gyroscope's heading drift: the yaw off by DEG more with every frame");
        o.println("  --sensor-bias P,R   a fixed gravity error: every reading's pitch off by P and roll by R degrees");
        o.println("  --sensor-lag N      sensor timestamps behind the camera's: frame i gets the reading of frame");
        o.println("                      i-N (the first frames the first reading)");
        o.println("  --sensor-every N    a sensor slower than the camera: a new reading only every Nth frame, the");
        o.println("                      frames between repeat the latest one (2: a 15 Hz sensor under 30 fps)");
        o.println("  --sensor-seed N     the noise's seed (default 1)");
        o.println("  --engine 1|2        the motion engine version (default 1)");
        o.println("  --out DIR           where the results go (default out)");
        o.println("  --help              this text");
        o.println("writes DIR/panorama.jpg (EXIF, APP9 postview, XMP GPano), DIR/preview.png (the last live");
        o.println("preview), DIR/viewer.png (the saved panorama reopened in the viewer), and for the sweep");
        o.println("DIR/reference.ppm (the photograph's cylindrical projection over the same area)");
        o.println("angles: the camera's world-to-camera rotation is R = Rz(roll) Rx(pitch) Ry(yaw), camera x right,");
        o.println("y down, z forward, world y down along gravity; a positive pitch looks down, a positive yaw turns");
        o.println("to the left (the sweep turns right), yaw 0 is the first frame's heading. The sensor matrices");
        o.println("handed to the engine are what a phone's rotation sensor reports for that camera: type 0 the");
        o.println("camera-to-world rotation transpose(R) in that world (y down, z north), type 1 the same rotation");
        o.println("into the sensor world x east, y north, z up: (1 0 0; 0 0 1; 0 -1 0) transpose(R). Before the");
        o.println("capture a preview start (start flag 1) attaches the first frame with its sensors, as the camera");
        o.println("application does before the shutter: its device rotation sets the panorama's level");
        o.println("summary: shots, output size, horizon tilt (the angle between the output's vertical and gravity,");
        o.println("from the scene's projection whose structure matches the output best, each 64-pixel tile's mean");
        o.println("brightness difference left out), luma PSNR against that projection, and the horizon's spread:");
        o.println("each 256-pixel column strip of the output matched on its own against the projection by its fine");
        o.println("structure (each pixel less the mean of the 13 rows around it, so that a smooth sky's brightness");
        o.println("course does not pull the match), the largest minus the smallest vertical offset found, in pixels");
        o.println("(shots placed in stairs show it); a strip whose best offset does not stand out (no vertical");
        o.println("structure, as in a plain sky) is left out, and the summary says how many strips counted");
    }

    public static void main(String[] args) {
        Demo d = new Demo();
        try {
            for (int i = 0; i < args.length; i++) {
                String a = args[i];
                if (a.equals("--help") || a.equals("-h")) { usage(System.out); return; }
                if (a.equals("--scene-frames")) { d.sceneFrames = true; continue; }
                if (a.equals("--image-only")) { d.imageOnly = true; continue; }
                if (!List.of("--lib", "--gl-lib", "--scene", "--frames", "--out", "--frames-count", "--step", "--turn",
                             "--pitch", "--roll", "--shake", "--sensors", "--engine", "--sensor-noise", "--sensor-lag",
                             "--sensor-every", "--sensor-drift", "--sensor-bias", "--sensor-seed").contains(a))
                    throw new Failure(2, "unknown option " + a + " (see --help)");
                if (i + 1 >= args.length) throw new Failure(2, "option " + a + " needs a value (see --help)");
                String v = args[++i];
                switch (a) {
                    case "--lib": d.lib = v; break;
                    case "--gl-lib": d.glLib = v; break;
                    case "--scene": d.scenePath = v; break;
                    case "--frames": d.framesDir = v; break;
                    case "--out": d.outDir = v; break;
                    case "--frames-count": d.count = number(a, v, 2, 10000); break;
                    case "--step":
                        d.step = Double.parseDouble(v);
                        if (!(d.step > 0 && d.step <= 30)) throw new Failure(2, "--step must be above 0 and at most 30");
                        break;
                    case "--turn":
                        d.turn = Double.parseDouble(v);
                        if (!(d.turn > 0 && d.turn <= 360)) throw new Failure(2, "--turn must be above 0 and at most 360");
                        break;
                    case "--pitch": d.pitchDeg = angle(a, v, 80); break;
                    case "--roll": d.rollDeg = angle(a, v, 80); break;
                    case "--shake": d.shakeDeg = angle(a, v, 10); break;
                    case "--sensors": d.sensorsPath = v; break;
                    case "--engine": d.engine = number(a, v, 1, 2); break;
                    case "--sensor-noise":
                        d.noiseDeg = angle(a, v, 10);
                        if (d.noiseDeg < 0) throw new Failure(2, "--sensor-noise must not be negative");
                        break;
                    case "--sensor-drift": d.driftDeg = angle(a, v, 5); break;
                    case "--sensor-bias": {
                        String[] pr = v.split(",");
                        if (pr.length != 2) throw new Failure(2, "--sensor-bias needs PITCH,ROLL in degrees");
                        d.biasPitchDeg = angle(a, pr[0].trim(), 30);
                        d.biasRollDeg = angle(a, pr[1].trim(), 30);
                        break;
                    }
                    case "--sensor-lag": d.lag = number(a, v, 0, 1000); break;
                    case "--sensor-every": d.every = number(a, v, 1, 1000); break;
                    case "--sensor-seed": d.seed = number(a, v, 0, Integer.MAX_VALUE); break;
                    default: break;
                }
            }
            if (d.lib == null) throw new Failure(2, "--lib PATH of libtavrel.so is needed");
            if ((d.sensorsPath != null || d.sceneFrames) && d.framesDir == null)
                throw new Failure(2, (d.sceneFrames ? "--scene-frames" : "--sensors") + " goes with --frames");
            if (d.framesDir != null && (d.imageOnly || d.sensorFaults()))
                throw new Failure(2, "--image-only and the --sensor- options go with the sweep, not --frames");
            if (d.imageOnly && d.sensorFaults()) throw new Failure(2, "--image-only has no sensor log to fault");
            if (d.turn > 0) d.step = d.turn / d.count;
            d.run();
        } catch (Failure f) {
            endLine();
            System.err.println("demo: " + f.getMessage());
            System.exit(f.code);
        } catch (NumberFormatException e) {
            System.err.println("demo: not a number: " + e.getMessage());
            System.exit(2);
        } catch (IOException e) {
            System.err.println("demo: " + e);
            System.exit(4);
        }
    }

    boolean sceneFrames;

    static double angle(String opt, String v, double max) throws Failure {
        double a = Double.parseDouble(v);
        if (!(Math.abs(a) <= max)) throw new Failure(2, opt + " must be between -" + (int) max + " and " + (int) max);
        return a;
    }

    static int number(String opt, String v, int lo, int hi) throws Failure {
        int n = Integer.parseInt(v);
        if (n < lo || n > hi) throw new Failure(2, opt + " must be between " + lo + " and " + hi);
        return n;
    }

    // ---- the photograph as a scene (tiled with its mirror image: 2 w pixels span 360 degrees) ----
    int sw, sh;
    byte[] scene;

    void loadScene() throws IOException, Failure {
        if (scenePath == null) throw new Failure(2, "--scene PATH of the photograph's PPM is needed");
        try (DataInputStream in = new DataInputStream(new BufferedInputStream(new FileInputStream(scenePath)))) {
            String[] h = new String[4];
            for (int k = 0; k < 4; k++) {
                StringBuilder b = new StringBuilder();
                int c = in.read();
                while (Character.isWhitespace(c)) c = in.read();
                while (c >= 0 && !Character.isWhitespace(c)) { b.append((char) c); c = in.read(); }
                h[k] = b.toString();
            }
            if (!h[0].equals("P6") || !h[3].equals("255")) throw new Failure(4, scenePath + " is not an 8-bit PPM");
            sw = Integer.parseInt(h[1]);
            sh = Integer.parseInt(h[2]);
            scene = new byte[sw * sh * 3];
            in.readFully(scene);
        }
    }

    int px(int x, int y, int c) {
        int period = 2 * sw;
        x %= period;
        if (x < 0) x += period;
        if (x >= sw) x = period - 1 - x;
        while (y < 0 || y >= sh) y = y < 0 ? -1 - y : 2 * sh - 1 - y;
        return scene[(y * sw + x) * 3 + c] & 255;
    }

    // Bilinear RGB of the scene in direction (yaw, pitch), radians.
    void sample(double yaw, double pitch, double[] out) {
        double ppr = 2.0 * sw / (2 * Math.PI);
        double u = yaw * ppr + 0.5 * sw - 0.5, v = -pitch * ppr + 0.5 * sh - 0.5;
        double fu = Math.floor(u), fv = Math.floor(v);
        int x0 = (int) fu, y0 = (int) fv;
        double ax = u - fu, ay = v - fv;
        for (int c = 0; c < 3; c++)
            out[c] = (1 - ay) * ((1 - ax) * px(x0, y0, c) + ax * px(x0 + 1, y0, c))
                   + ay * ((1 - ax) * px(x0, y0 + 1, c) + ax * px(x0 + 1, y0 + 1, c));
    }

    // Rz(roll) * Rx(pitch) * Ry(yaw), row-major, world to camera (the
    // convention at the top).
    static double[] rotation(double yaw, double pitch, double roll) {
        double cy = Math.cos(yaw), sy = Math.sin(yaw), cp = Math.cos(pitch), sp = Math.sin(pitch);
        double cr = Math.cos(roll), sr = Math.sin(roll);
        double[] ry = {cy, 0, sy, 0, 1, 0, -sy, 0, cy}, rx = {1, 0, 0, 0, cp, -sp, 0, sp, cp},
                 rz = {cr, -sr, 0, sr, cr, 0, 0, 0, 1};
        return mul(rz, mul(rx, ry));
    }

    // From the world above (x, y down, z) to the rotation sensor's world (x
    // east, y north, z up).
    static final double[] TO_SENSOR_WORLD = {1, 0, 0, 0, 0, 1, 0, -1, 0};

    // The sensor matrices of a camera with world-to-camera rotation r, as a
    // phone's rotation sensor reports them: type 0 camera to world, type 1
    // camera to the sensor's world.
    void giveSensors(TavrelImageStitcher t, long obj, double[] r) throws Failure {
        double[] toWorld = transpose(r);
        check("a sensor matrix", t.nativeSetAngleMatrix(obj, toWorld, 0));
        check("a sensor matrix", t.nativeSetAngleMatrix(obj, mul(TO_SENSOR_WORLD, toWorld), 1));
    }

    // The sensor log of --sensors: per frame (yaw, pitch, roll) in radians.
    static List<double[]> readSensors(String path, int frames) throws IOException, Failure {
        List<String> lines = Files.readAllLines(Paths.get(path));
        List<double[]> out = new ArrayList<>();
        for (int n = 0; n < lines.size(); n++) {
            String line = lines.get(n).trim();
            if (line.isEmpty()) continue;
            String[] f = line.split("\\s*,\\s*");
            double[] a = new double[3];
            try {
                if (f.length != 4) throw new NumberFormatException();
                Double.parseDouble(f[0]);
                for (int k = 0; k < 3; k++) a[k] = Math.toRadians(Double.parseDouble(f[k + 1]));
                for (int k = 0; k < 3; k++) if (!Double.isFinite(a[k])) throw new NumberFormatException();
            } catch (NumberFormatException e) {
                if (out.isEmpty() && n == 0) continue;  // the header
                throw new Failure(4, path + " line " + (n + 1) + ": not index,yaw,pitch,roll in degrees");
            }
            out.add(a);
        }
        if (out.size() != frames)
            throw new Failure(4, path + " holds " + out.size() + " sensor line(s) for " + frames + " frames");
        return out;
    }

    static double[] mul(double[] a, double[] b) {
        double[] r = new double[9];
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
        return r;
    }

    static double[] transpose(double[] a) { return new double[] {a[0], a[3], a[6], a[1], a[4], a[7], a[2], a[5], a[8]}; }

    // The full panorama width of a saved file's XMP packet (-1 without one).
    static int fullWidth(String jpg) throws IOException {
        String text = new String(Files.readAllBytes(Paths.get(jpg)), java.nio.charset.StandardCharsets.ISO_8859_1);
        java.util.regex.Matcher m = java.util.regex.Pattern.compile("GPano:FullPanoWidthPixels=\"(\\d+)\"").matcher(text);
        return m.find() ? Integer.parseInt(m.group(1)) : -1;
    }

    static double focal(int w, int h) { return Math.sqrt((double) w * w + (double) h * h) / (2 * Math.tan(Math.toRadians(AOV) / 2)); }

    static int clamp8(double v) { v = Math.floor(v + 0.5); return v < 0 ? 0 : v > 255 ? 255 : (int) v; }

    // A w x h frame of camera r as YUV 4:2:0 (luma plane, then Cb,Cr pairs),
    // with +-1 level of noise.
    byte[] render(double[] r, int w, int h, int seed) {
        double f = focal(w, h);
        int[] rgb = new int[w * h * 3];
        double[] s = new double[3];
        int z = seed;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                double cx = x + 0.5 - w * 0.5, cy = y + 0.5 - h * 0.5;
                double dx = r[0] * cx + r[3] * cy + r[6] * f, dy = r[1] * cx + r[4] * cy + r[7] * f,
                       dz = r[2] * cx + r[5] * cy + r[8] * f;
                sample(Math.atan2(dx, dz), Math.atan2(-dy, Math.sqrt(dx * dx + dz * dz)), s);
                for (int c = 0; c < 3; c++) {
                    z ^= z << 13; z ^= z >>> 17; z ^= z << 5;
                    rgb[(y * w + x) * 3 + c] = clamp8(s[c] + ((z & 0xFFFF) / 32767.5 - 1.0));
                }
            }
        byte[] yuv = new byte[w * h * 3 / 2];
        for (int i = 0; i < w * h; i++)
            yuv[i] = (byte) clamp8(0.299 * rgb[i * 3] + 0.587 * rgb[i * 3 + 1] + 0.114 * rgb[i * 3 + 2]);
        for (int y = 0; y < h / 2; y++)
            for (int x = 0; x < w / 2; x++) {
                double R = 0, G = 0, B = 0;
                for (int k = 0; k < 4; k++) {
                    int p = ((2 * y + k / 2) * w + 2 * x + k % 2) * 3;
                    R += rgb[p]; G += rgb[p + 1]; B += rgb[p + 2];
                }
                R /= 4; G /= 4; B /= 4;
                int o = w * h + (y * (w / 2) + x) * 2;
                yuv[o] = (byte) clamp8(128 - 0.168736 * R - 0.331264 * G + 0.5 * B);
                yuv[o + 1] = (byte) clamp8(128 + 0.5 * R - 0.418688 * G - 0.081312 * B);
            }
        return yuv;
    }

    // ---- JPEG frames ----
    // Width and height from the first start-of-frame marker; a Failure for a
    // file that is not a JPEG.
    static int[] jpegSize(Path p) throws IOException, Failure {
        byte[] b = Files.readAllBytes(p);
        if (b.length < 4 || (b[0] & 255) != 0xFF || (b[1] & 255) != 0xD8)
            throw new Failure(4, p + " is not a JPEG file");
        int q = 2;
        while (q + 4 <= b.length) {
            if ((b[q] & 255) != 0xFF) break;
            int m = b[q + 1] & 255;
            if (m == 0xFF) { q++; continue; }
            int len = (b[q + 2] & 255) << 8 | (b[q + 3] & 255);
            if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
                if (q + 9 > b.length) break;
                return new int[] {(b[q + 7] & 255) << 8 | (b[q + 8] & 255), (b[q + 5] & 255) << 8 | (b[q + 6] & 255)};
            }
            if (len < 2) break;
            q += 2 + len;
        }
        throw new Failure(4, p + " is not a JPEG file (no frame header)");
    }

    List<Path> frameFiles() throws IOException, Failure {
        Path dir = Paths.get(framesDir);
        if (!Files.isDirectory(dir)) throw new Failure(4, "no such folder: " + framesDir);
        List<Path> files = new ArrayList<>();
        try (DirectoryStream<Path> ds = Files.newDirectoryStream(dir)) {
            for (Path p : ds) if (Files.isRegularFile(p)) files.add(p);
        }
        Collections.sort(files);
        if (files.size() < 2) throw new Failure(4, framesDir + " holds " + files.size() + " file(s): a capture needs at least 2 frames");
        return files;
    }

    // ---- output ----
    static void writePng(String path, int w, int h, java.util.function.IntBinaryOperator rgb) throws IOException {
        BufferedImage im = new BufferedImage(w, h, BufferedImage.TYPE_INT_RGB);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) im.setRGB(x, y, rgb.applyAsInt(x, y));
        ImageIO.write(im, "png", new File(path));
    }

    // The pbuffer (bottom row first) as a PNG.
    static void saveGl(String path, int w, int h) throws IOException {
        byte[] p = glRead(w, h);
        writePng(path, w, h, (x, y) -> {
            int o = ((h - 1 - y) * w + x) * 4;
            return (p[o] & 255) << 16 | (p[o + 1] & 255) << 8 | (p[o + 2] & 255);
        });
    }

    static class Bar extends Progress {
        int shown = -1;
        @Override public void updateGetImageProgress(int progress) {
            super.updateGetImageProgress(progress);
            int pct = (int) Math.min(100, Math.max(0, progress * 100L / 32768));
            if (pct == shown) return;
            shown = pct;
            int n = pct * 40 / 100;
            redraw("  output [" + "#".repeat(n) + " ".repeat(40 - n) + "] " + pct + "%");
        }
    }

    static long now() { return System.nanoTime(); }

    // The library's own threads (its worker) have no name of their own: they
    // keep the name of the Java thread that started them, unlike the JVM's
    // threads; those that appear once the capture has begun are the
    // library's. Their CPU time (nanoseconds, from the scheduler's statistics)
    // is sampled while they run and kept per thread.
    final Map<String, Long> workerNs = new HashMap<>();
    Set<String> before;
    String selfName;

    void sampleWorkers() {
        try {
            if (selfName == null) selfName = Files.readString(Paths.get("/proc/thread-self/comm")).trim();
            Set<String> seen = new HashSet<>();
            try (DirectoryStream<Path> ds = Files.newDirectoryStream(Paths.get("/proc/self/task"))) {
                for (Path task : ds) {
                    String tid = task.getFileName().toString();
                    if (before == null) { seen.add(tid); continue; }
                    if (before.contains(tid) || !Files.readString(task.resolve("comm")).trim().equals(selfName)) continue;
                    long ns = Long.parseLong(Files.readString(task.resolve("schedstat")).trim().split("\\s+")[0]);
                    workerNs.merge(tid, ns, Math::max);
                }
            }
            if (before == null) before = seen;
        } catch (IOException | RuntimeException e) {
            // a thread that ended while being read keeps its last sample
        }
    }

    List<double[]> log;

    // The camera's yaw, pitch and roll (radians) at frame i: the sweep's hand,
    // a steady turn to the right at the chosen pitch and roll with wobbles in
    // every axis, or the sensor log; null for frames without sensors.
    double[] poseAt(int i) {
        if (framesDir != null) return log != null ? log.get(i) : null;
        return new double[] {Math.toRadians(-(step * i + 0.375 * shakeDeg * Math.sin(i * 1.7))),
                             Math.toRadians(pitchDeg + shakeDeg * Math.sin(i * 0.6)),
                             Math.toRadians(rollDeg + 0.75 * shakeDeg * Math.sin(i * 1.1 + 1))};
    }

    boolean sensorFaults() {
        return noiseDeg != 0 || driftDeg != 0 || biasPitchDeg != 0 || biasRollDeg != 0 || lag != 0 || every != 1;
    }

    // Reading k of the sweep's rotation sensor (yaw, pitch, roll in radians):
    // the hand's true pose at frame k with the sensor's drift, gravity bias
    // and white noise. The noise of a reading depends on the seed and k
    // alone, so a reading that is repeated repeats its error.
    double[] reading(int k) {
        double[] a = poseAt(k);
        Random r = new Random(seed * 1000003L + k);
        a[0] += Math.toRadians(driftDeg * k + noiseDeg * r.nextGaussian());
        a[1] += Math.toRadians(biasPitchDeg + noiseDeg * r.nextGaussian());
        a[2] += Math.toRadians(biasRollDeg + noiseDeg * r.nextGaussian());
        return a;
    }

    // The sensor angles handed to the engine with frame i: the latest reading
    // that had arrived by then, lag frames late and new only every `every`
    // frames; null without sensors.
    double[] sensorAt(int i) {
        if (framesDir != null) return poseAt(i);
        if (imageOnly) return null;
        int k = Math.max(0, i - lag);
        return reading(k / every * every);
    }

    long workerTotal() { long t = 0; for (long v : workerNs.values()) t += v; return t; }
    static double ms(long ns) { return ns / 1e6; }

    void run() throws IOException, Failure {
        TavrelImageStitcher.load(new File(lib).getAbsolutePath());
        boolean gl = false;
        if (glLib != null) {
            System.load(new File(glLib).getAbsolutePath());
            gl = glOpen(PREVIEW_W, PREVIEW_H);
        }
        if (!gl) System.out.println("  (no EGL with OpenGL ES 2 here: preview and viewer are not drawn)");
        Files.createDirectories(Paths.get(outDir));
        String jpg = Paths.get(outDir, "panorama.jpg").toAbsolutePath().toString();

        List<Path> files = null;
        int w = 640, h = 480;
        if (framesDir != null) {
            files = frameFiles();
            int[] s0 = jpegSize(files.get(0));
            for (Path p : files) {
                int[] s = jpegSize(p);
                if (s[0] != s0[0] || s[1] != s0[1])
                    throw new Failure(4, "frames of different sizes: " + files.get(0).getFileName() + " is " + s0[0] + "x"
                                             + s0[1] + ", " + p.getFileName() + " is " + s[0] + "x" + s[1]);
            }
            w = s0[0];
            h = s0[1];
            if ((w & 1) != 0 || (h & 1) != 0) throw new Failure(4, "frames of " + w + "x" + h + ": width and height must be even");
            count = files.size();
            if (sensorsPath != null) log = readSensors(sensorsPath, count);
            if (sceneFrames) loadScene();
            System.out.println("capture: " + count + " JPEG frames of " + w + "x" + h + " from " + framesDir
                               + (log != null ? ", sensors from " + sensorsPath : ", image only"));
        } else {
            loadScene();
            System.out.printf("capture: a sweep of %d frames of %dx%d, %s degrees apart, pitch %s, roll %s, shake %s,"
                              + " from the photograph %s%n", count, w, h, fmt(step), fmt(pitchDeg), fmt(rollDeg),
                              fmt(shakeDeg), scenePath);
            if (imageOnly) System.out.println("  image only: no sensor matrices");
            else if (sensorFaults())
                System.out.printf("  sensor log: noise %s, drift %s per frame, bias %s,%s degrees, %d frame(s) late,"
                                  + " a new reading every %d frame(s), seed %d%n", fmt(noiseDeg), fmt(driftDeg),
                                  fmt(biasPitchDeg), fmt(biasRollDeg), lag, every, seed);
        }

        TavrelImageStitcher t = new TavrelImageStitcher();
        sampleWorkers();  // the threads there before the capture
        long obj = t.createNativeObject();
        InitParam p = new InitParam();
        p.format = FORMAT;
        p.version = engine - 1;
        p.input_width = w;
        p.input_height = h;
        p.still_width = 2 * w;
        p.still_height = 2 * h;
        p.render_mode = gl ? 1 : 0;
        p.disp_current_image = 1;
        p.registered_frame_color = new FrameColor(1f, 1f, 1f, 0.6f, 2f);
        p.input_angle_of_view_degree = AOV;
        p.still_angle_of_view_degree = AOV;
        int[] bufferSize = new int[1];
        check("the capture parameters", t.nativeInitialize(obj, p, bufferSize));
        double[] first0 = poseAt(0), sensor0 = sensorAt(0);
        if (sensor0 != null) {
            // With the rotation sensor at hand the tracking falls back on it
            // where the picture holds too little texture to follow (a flat
            // sky, a desert); engine 2 always does.
            check("the sensor fallback", t.nativeSetUseSensorAssist(obj, 0, 1));
        }
        byte[] frame0 = files == null ? render(rotation(first0[0], first0[1], first0[2]), w, h, 100) : new byte[w * h * 3 / 2];
        if (sensor0 != null) {
            // As the camera application does before the shutter is pressed:
            // the preview follows the device, whose rotation at the start of
            // the capture becomes the panorama's level.
            check("the preview start", t.nativeStart(obj, 1));
            giveSensors(t, obj, rotation(sensor0[0], sensor0[1], sensor0[2]));
            int[] id = new int[1], status = new int[1];
            check("the preview frame", t.nativeAttach(obj, frame0, 0, id, status));
            check("the end of the preview", t.nativeEnd(obj));
        }
        check("the start", t.nativeStart(obj, 0));

        long attachNs = 0, renderNs = 0, decodeNs = 0;
        int shots = 0, previews = 0;
        int[] statuses = new int[STATUS.length];  // frames by their capture status
        double[] first = null;  // angles of the first frame
        double minYaw = 0, maxYaw = 0;
        byte[] frame = new byte[w * h * 3 / 2];
        java.text.SimpleDateFormat exifTime = new java.text.SimpleDateFormat("yyyy:MM:dd HH:mm:ss");
        String firstShot = exifTime.format(new Date());
        for (int i = 0; i < count; i++) {
            long r0 = now();
            double[] pose = poseAt(i);
            if (files != null) {
                int s = t.nativeDecodeJpeg(obj, files.get(i).toString(), frame, FORMAT, w, h);
                if (s != 0) throw new Failure(4, files.get(i) + " cannot be decoded: status " + hex(s) + " (" + meaning(s) + ")");
                decodeNs += now() - r0;
            } else {
                frame = i == 0 ? frame0.clone() : render(rotation(pose[0], pose[1], pose[2]), w, h, 100 + i);
                renderNs += now() - r0;
            }
            if (pose != null) {
                if (first == null) first = pose.clone();
                minYaw = Math.min(minYaw, pose[0] - first[0]);
                maxYaw = Math.max(maxYaw, pose[0] - first[0]);
            }
            double[] sensor = sensorAt(i);
            if (sensor != null) giveSensors(t, obj, rotation(sensor[0], sensor[1], sensor[2]));
            int[] id = new int[1], status = new int[1];
            long a0 = now();
            int s = t.nativeAttach(obj, frame, 0, id, status);
            attachNs += now() - a0;
            if (s < 0) throw new Failure(3, "the engine refused frame " + (i + 1) + ": status " + hex(s) + " (" + meaning(s) + ")");
            if (id[0] >= 0) shots++;
            if (status[0] >= 0 && status[0] < statuses.length) statuses[status[0]]++;
            sampleWorkers();
            // A shot is drawn under its id (its texture stays for the later
            // previews); the other frames every few frames.
            if (gl && (id[0] >= 0 || i % 4 == 3 || i == count - 1)) {
                glClear();
                check("the live preview", t.nativeRenderPreview(obj, frame, id[0], 0, 0, 1));
                previews++;
                if (i + 4 >= count) saveGl(Paths.get(outDir, "preview.png").toString(), PREVIEW_W, PREVIEW_H);
            }
            redraw("  frame " + (i + 1) + "/" + count + ", shots " + shots);
        }
        endLine();
        long e0 = now();
        check("the end of the capture", t.nativeEnd(obj));
        long endNs = now() - e0;
        sampleWorkers();
        long threadNs = workerTotal();
        int[] rect = new int[4];
        check("the bounding rectangle", t.nativeGetBoundingRect(obj, rect));
        for (int k = 0; k < 4; k++) rect[k] &= ~1;
        if (shots < 2 || rect[2] - rect[0] <= w)
            throw new Failure(3, "the engine refused the capture: " + shots + " shot(s), " + (rect[2] - rect[0])
                                     + " pixels wide (sweep further, or more slowly)");

        Bar bar = new Bar();
        int[] crop = new int[4];
        long o0 = now();
        int s = t.nativeCreateOutputImage(obj, rect[0], rect[1], rect[2], rect[3], bar, crop, false);
        long outNs = now() - o0;
        endLine();
        check("the output image", s);

        ExifData exif = new ExifData();
        exif.Maker = "Tavrel";
        exif.ColorSpace = 1;
        exif.ImageWidth = crop[2] - crop[0];
        exif.ImageHeight = crop[3] - crop[1];
        exif.ExifVersion = "0220".getBytes();
        exif.Model = files != null ? "Frames" : "Sweep";
        exif.Software = "tavrel " + t.nativeGetVersion();
        exif.GPSLatitudeRef = "N";
        exif.GPSLongitudeRef = "E";
        exif.GPSVersionID = new byte[] {2, 2, 0, 0};
        exif.GPSAltitudeRef = new byte[] {0};
        exif.GPSLatitude = new Rational[] {new Rational(48, 1), new Rational(8, 1), new Rational(0, 1)};
        exif.GPSLongitude = new Rational[] {new Rational(11, 1), new Rational(34, 1), new Rational(0, 1)};
        exif.GPSAltitude = new Rational[] {new Rational(520, 1)};
        exif.FocalLength = new Rational[] {new Rational(4, 1)};
        String stamp = exifTime.format(new Date());
        exif.DateTimeOriginal = exif.DateTimeDigitized = firstShot;
        exif.DateTime = stamp;
        int[] size = new int[1];
        long s0 = now();
        check("saving " + jpg, t.nativeSaveCreatedOutputImage(obj, jpg, (short) 1, size, firstShot, stamp, true, exif));
        long saveNs = now() - s0;
        int cw = crop[2] - crop[0], ch = crop[3] - crop[1];
        // Canvas position of the saved picture's top-left pixel.
        int left = rect[0] + crop[0], top = rect[1] + crop[1];
        t.nativeFinish(obj);
        t.deleteNativeObject(obj);

        String ref = null;
        double psnr = 0;
        int[] spread = {0, 0, 0};
        double[] base = null;
        if (scene != null) {
            // The saved file read back through the engine's decoder.
            byte[] rgb = new byte[cw * ch * 3];
            check("decoding " + jpg, t.nativeDecodeJpeg(0, jpg, rgb, "RGB888", cw, ch));
            // Without sensors the heading is unknown: the whole turn is searched.
            // A picture of one full turn (as wide as its XMP's full width) is
            // 2 pi times its own radius wide: its reference has that radius.
            double f = cw == fullWidth(jpg) ? cw / (2 * Math.PI) : focal(w, h);
            base = first == null ? findBase(rgb, left, top, cw, ch, f, -Math.PI, Math.PI)
                                 : findBase(rgb, left, top, cw, ch, f, first[0] + minYaw, first[0] + maxYaw);
            ref = Paths.get(outDir, "reference.ppm").toString();
            double[] refLuma = new double[cw * ch];
            psnr = writeReference(ref, base, rgb, left, top, cw, ch, f, refLuma);
            spread = horizonSpread(rgb, refLuma, cw, ch);
        }

        // The viewer reopens the file.
        String view = null;
        long obj2 = t.createNativeObject();
        InitParam vp = new InitParam();
        vp.format = "RGB888";
        vp.input_width = w;
        vp.input_height = h;
        vp.mode = 1;
        vp.render_mode = 1;
        vp.input_angle_of_view_degree = AOV;
        vp.still_angle_of_view_degree = AOV;
        check("the viewer parameters", t.nativeInitialize(obj2, vp, bufferSize));
        int[] ori = new int[1], app9 = new int[1], xmp = new int[1], vw = new int[1], vh = new int[1];
        check("reading " + jpg + " in the viewer", t.nativeGetPostviewDataInfoFromFile(obj2, jpg, ori, app9, xmp));
        check("decoding the postview", t.nativeDecodePostviewFromFile2(obj2, jpg, vw, vh, null));
        if (gl && glOpen(VIEW_W, VIEW_H)) {
            // Shown as held while capturing (display orientation 0: landscape).
            check("the postview", t.nativeSetPostviewData(obj2, 0, 0));
            glClear();
            check("the viewer's view", t.nativeRenderPostviewDefault(obj2, 0));
            view = Paths.get(outDir, "viewer.png").toString();
            saveGl(view, VIEW_W, VIEW_H);
        }
        t.nativeFinish(obj2);
        t.deleteNativeObject(obj2);

        System.out.println("summary");
        System.out.printf("  frames            %d (%d shots)%n", count, shots);
        // What the engine said of the frames it did not simply take.
        StringBuilder said = new StringBuilder();
        for (int k = 1; k < statuses.length; k++)
            if (statuses[k] > 0) said.append(said.length() > 0 ? ", " : "").append(STATUS[k]).append(": ").append(statuses[k]);
        if (said.length() > 0) System.out.println("  frame statuses    " + said);
        System.out.printf("  attach            %.2f ms per frame (%s)%n", ms(attachNs) / count,
                          files != null ? String.format("engine JPEG decode %.2f ms per frame besides", ms(decodeNs) / count)
                                        : String.format("rendering the frames %.1f ms per frame besides", ms(renderNs) / count));
        System.out.printf("  worker            %.2f ms per frame, %.1f ms per shot (CPU time of the library's %d thread(s));"
                          + " end %.0f ms%n", ms(threadNs) / count, ms(threadNs) / shots, workerNs.size(), ms(endNs));
        System.out.printf("  output            %d x %d in %.0f ms, saved in %.0f ms, %d bytes%n", cw, ch, ms(outNs), ms(saveNs), size[0]);
        System.out.printf("  postview          %d x %d in the viewer (APP9 %d bytes, XMP %d bytes)%n", vw[0], vh[0], app9[0], xmp[0]);
        System.out.println("  panorama          " + jpg);
        if (gl) System.out.println("  live preview      " + Paths.get(outDir, "preview.png").toAbsolutePath() + " (" + previews + " drawn)");
        if (view != null) System.out.println("  viewer            " + Paths.get(view).toAbsolutePath());
        if (ref != null) {
            System.out.println("  reference         " + Paths.get(ref).toAbsolutePath());
            System.out.printf("                    the scene around yaw %.2f, pitch %.2f, roll %.2f degrees;"
                              + " PSNR %.1f dB (luma)%n", Math.toDegrees(base[0]), Math.toDegrees(base[1]),
                              Math.toDegrees(base[2]), psnr);
            System.out.printf("  result            shots %d, output %dx%d, tilt %.2f degrees, PSNR %.1f dB, horizon spread"
                              + " %d px (%d of %d strips with structure)%n", shots, cw, ch, tilt(base), psnr, spread[0],
                              spread[1], spread[2]);
        } else {
            System.out.printf("  result            shots %d, output %dx%d%n", shots, cw, ch);
        }
    }

    // Where the capture put the scene: the panorama shows the scene in
    // equirectangular form, canvas pixel (X, Y) at longitude (X + 0.5) / f and
    // latitude (Y + 0.5) / f around a base camera whose rotation the engine
    // chooses. The base is found by matching the saved panorama's luma: a
    // coarse search over yaw and pitch, then finer ones over all three angles
    // from the coarse search's best few valleys.
    double lumaAt(double[] b, double lon, double lat, double[] s) {
        double cx = Math.cos(lat) * Math.sin(lon), cy = Math.sin(lat), cz = Math.cos(lat) * Math.cos(lon);
        double dx = b[0] * cx + b[3] * cy + b[6] * cz, dy = b[1] * cx + b[4] * cy + b[7] * cz,
               dz = b[2] * cx + b[5] * cy + b[8] * cz;
        sample(Math.atan2(dx, dz), Math.atan2(-dy, Math.sqrt(dx * dx + dz * dz)), s);
        return 0.299 * s[0] + 0.587 * s[1] + 0.114 * s[2];
    }

    // How far the scene seen from base camera `angles` is from the saved
    // picture's samples q (longitude, latitude, luma, tile): the mean squared
    // luma difference left once each tile's mean difference is taken out.
    // The engine's colour correction evens out brightness between shots, so
    // the saved picture may be a level or two darker or brighter than the
    // scene, differently from place to place; over a smooth sky such a
    // difference looks like a vertical shift of the picture and would pull
    // the base off level. Only the picture's structure places it.
    double mse(double[] angles, double[][] q) {
        double[] b = rotation(angles[0], angles[1], angles[2]), s = new double[3];
        int tiles = 0;
        for (double k : q[3]) tiles = Math.max(tiles, (int) k + 1);
        double[] n = new double[tiles], sum = new double[tiles];
        double e = 0;
        for (int i = 0; i < q[2].length; i++) {
            double d = q[2][i] - lumaAt(b, q[0][i], q[1][i], s);
            int k = (int) q[3][i];
            n[k]++;
            sum[k] += d;
            e += d * d;
        }
        for (int k = 0; k < tiles; k++)
            if (n[k] > 0) e -= sum[k] * sum[k] / n[k];
        return e / q[2].length;
    }

    // Side in pixels of the tiles that get their own brightness offset:
    // smaller than a shot's step across the picture. The coarse search's
    // sparse samples share an offset per band of whole columns.
    static final int TILE = 64;

    // Samples of the saved picture every step pixels: longitude, latitude,
    // luma and the tile each lies in (bands of whole columns when tiles is
    // false).
    static double[][] samples(byte[] rgb, int left, int top, int w, int h, double f, int step, boolean tiles) {
        int margin = 16, nu = 0, nv = 0;
        for (int u = margin; u < w - margin; u += step) nu++;
        for (int v = margin; v < h - margin; v += step) nv++;
        double[][] q = new double[4][nu * nv];
        int i = 0;
        for (int v = margin; v < h - margin; v += step)
            for (int u = margin; u < w - margin; u += step, i++) {
                int o = (v * w + u) * 3;
                q[0][i] = (left + u + 0.5) / f;
                q[1][i] = (top + v + 0.5) / f;
                q[2][i] = 0.299 * (rgb[o] & 255) + 0.587 * (rgb[o + 1] & 255) + 0.114 * (rgb[o + 2] & 255);
                q[3][i] = (u - margin) / TILE + (tiles ? (v - margin) / TILE * (w / TILE + 1) : 0);
            }
        return q;
    }

    // Horizon tilt in degrees: the angle between the output's vertical (the
    // base camera's y axis) and gravity (world y).
    static double tilt(double[] base) {
        double[] b = rotation(base[0], base[1], base[2]);
        return Math.toDegrees(Math.acos(Math.max(-1, Math.min(1, b[4]))));
    }

    static String fmt(double v) { return v == Math.rint(v) ? String.valueOf((long) v) : String.valueOf(v); }

    // The base between the sweep's smallest and largest yaw (a margin either
    // side), within 30 degrees of level. The coarse search's grid has more
    // than one valley where the picture holds little texture (a flat sky
    // over still water): each of its deepest few local minima is refined,
    // and the best refined base wins.
    double[] findBase(byte[] rgb, int left, int top, int w, int h, double f, double minYaw, double maxYaw) {
        double[][] c = samples(rgb, left, top, w, h, f, 24, false), q = samples(rgb, left, top, w, h, f, 6, true);
        double d = Math.toRadians(0.5);
        if (maxYaw - minYaw > Math.toRadians(330)) { minYaw = -Math.PI; maxYaw = Math.PI; }
        double y0 = minYaw - Math.toRadians(15), p0 = -Math.toRadians(30);
        int ny = (int) Math.floor((maxYaw - minYaw + Math.toRadians(30)) / d) + 1, np = 121;
        double[][] grid = new double[ny][np];
        for (int i = 0; i < ny; i++)
            for (int j = 0; j < np; j++) grid[i][j] = mse(new double[] {y0 + i * d, p0 + j * d, 0}, c);
        List<int[]> minima = new ArrayList<>();
        for (int i = 0; i < ny; i++)
            for (int j = 0; j < np; j++) {
                boolean low = true;
                for (int di = -1; di <= 1 && low; di++)
                    for (int dj = -1; dj <= 1 && low; dj++) {
                        int a = i + di, b = j + dj;
                        if ((di != 0 || dj != 0) && a >= 0 && a < ny && b >= 0 && b < np && grid[a][b] < grid[i][j]) low = false;
                    }
                if (low) minima.add(new int[] {i, j});
            }
        minima.sort(Comparator.comparingDouble(m -> grid[m[0]][m[1]]));
        double[] best = {y0, 0, 0};
        double bestE = Double.MAX_VALUE;
        for (int[] m : minima.subList(0, Math.min(4, minima.size()))) {
            double[] base = {y0 + m[0] * d, p0 + m[1] * d, 0};
            double be = mse(base, q);
            for (double st = d; st > Math.toRadians(0.005); st /= 2)
                for (boolean moved = true; moved; ) {
                    moved = false;
                    for (int k = 0; k < 3; k++)
                        for (int sgn = -1; sgn <= 1; sgn += 2) {
                            double[] a = base.clone();
                            a[k] += sgn * st;
                            double e = mse(a, q);
                            if (e < be) { be = e; base = a; moved = true; }
                        }
                }
            if (be < bestE) { bestE = be; best = base; }
        }
        return best;
    }

    // The scene in that form over the saved area, and its PSNR (luma) against
    // the saved panorama.
    double writeReference(String path, double[] angles, byte[] rgb, int left, int top, int w, int h, double f,
                          double[] refLuma) throws IOException {
        double[] b = rotation(angles[0], angles[1], angles[2]), s = new double[3];
        byte[] out = new byte[w * h * 3];
        double e = 0;
        for (int v = 0; v < h; v++)
            for (int u = 0; u < w; u++) {
                int o = (v * w + u) * 3;
                double l = lumaAt(b, (left + u + 0.5) / f, (top + v + 0.5) / f, s);
                refLuma[v * w + u] = l;
                for (int c = 0; c < 3; c++) out[o + c] = (byte) clamp8(s[c]);
                double d = l - (0.299 * (rgb[o] & 255) + 0.587 * (rgb[o + 1] & 255) + 0.114 * (rgb[o + 2] & 255));
                e += d * d;
            }
        try (OutputStream o = new BufferedOutputStream(new FileOutputStream(path))) {
            o.write(("P6\n" + w + " " + h + "\n255\n").getBytes());
            o.write(out);
        }
        return 10 * Math.log10(255.0 * 255.0 / Math.max(1e-9, e / ((double) w * h)));
    }

    // Column strips of STRIP pixels (a last narrower one of at least half
    // that) are matched on their own against the reference, over vertical
    // offsets of up to SHIFT pixels and horizontal ones of up to SHIFT / 2
    // (a strip misplaced sideways as well must still find its place). Both
    // sides are compared by their fine structure: each pixel less the mean of
    // the column's 2 DETAIL + 1 rows around it. A smooth brightness course
    // (an evening sky's gradient), which blending and colour correction
    // between the shots reshape, otherwise pulls the best offset by several
    // pixels where the shots sit exactly right. A strip counts only when its
    // best offset stands out: its error at most DISTINCT times the median
    // error over the offsets (a strip without vertical structure, or whose
    // structure the output lost, matches every offset alike). The horizon's
    // spread is the largest minus the smallest vertical offset of the
    // counted strips: 0 when they all sit at one height, the step between
    // them where shots were placed in stairs.
    static final int STRIP = 256, SHIFT = 32, DETAIL = 6;
    static final double DISTINCT = 0.8;

    // The fine structure of luma picture a (w x h): each pixel less the mean
    // of the column's rows within DETAIL of it (fewer at the edges).
    static double[] detail(double[] a, int w, int h) {
        double[] o = new double[w * h];
        for (int x = 0; x < w; x++) {
            double sum = 0;
            int lo = 0, hi = 0;  // rows [lo, hi) are in sum
            for (int y = 0; y < h; y++) {
                for (; hi < Math.min(h, y + DETAIL + 1); hi++) sum += a[hi * w + x];
                for (; lo < y - DETAIL; lo++) sum -= a[lo * w + x];
                o[y * w + x] = a[y * w + x] - sum / (hi - lo);
            }
        }
        return o;
    }

    // The spread in pixels, and how many strips counted of how many.
    static int[] horizonSpread(byte[] rgb, double[] refLuma, int w, int h) {
        double[] luma = new double[w * h];
        for (int i = 0; i < w * h; i++)
            luma[i] = 0.299 * (rgb[3 * i] & 255) + 0.587 * (rgb[3 * i + 1] & 255) + 0.114 * (rgb[3 * i + 2] & 255);
        double[] out = detail(luma, w, h), ref = detail(refLuma, w, h);
        int lo = Integer.MAX_VALUE, hi = Integer.MIN_VALUE, strips = 0, counted = 0;
        for (int x0 = 0; x0 + STRIP / 2 <= w; x0 += STRIP) {
            int x1 = Math.min(w, x0 + STRIP);
            if (w - x1 < STRIP / 2) x1 = w;  // the rest joins the last strip
            double best = Double.MAX_VALUE;
            int bestDy = 0;
            double[] byDy = new double[2 * SHIFT + 1];
            int offsets = 0;
            for (int dy = -SHIFT; dy <= SHIFT; dy++) {
                double atDy = Double.MAX_VALUE;
                for (int dx = -SHIFT / 2; dx <= SHIFT / 2; dx++) {
                    // Output pixel (x, y) against reference pixel (x + dx, y + dy),
                    // every second pixel, away from the picture's edges.
                    double n = 0, sum = 0, sq = 0;
                    for (int y = Math.max(SHIFT, -dy); y < Math.min(h - SHIFT, h - dy); y += 2)
                        for (int x = Math.max(x0, -dx); x < Math.min(x1, w - dx); x += 2) {
                            double d = out[y * w + x] - ref[(y + dy) * w + x + dx];
                            n++;
                            sum += d;
                            sq += d * d;
                        }
                    if (n < 64) continue;
                    double e = (sq - sum * sum / n) / n;
                    atDy = Math.min(atDy, e);
                    if (e < best || (e == best && Math.abs(dy) < Math.abs(bestDy))) { best = e; bestDy = dy; }
                }
                if (atDy < Double.MAX_VALUE) byDy[offsets++] = atDy;
            }
            strips++;
            if (offsets > 0) {
                java.util.Arrays.sort(byDy, 0, offsets);
                if (best <= DISTINCT * byDy[offsets / 2]) {
                    counted++;
                    lo = Math.min(lo, bestDy);
                    hi = Math.max(hi, bestDy);
                }
            }
            if (x1 == w) break;
        }
        return new int[] {hi < lo ? 0 : hi - lo, counted, strips};
    }

    static double[] angles(double yaw, double pitch, double roll) { return new double[] {yaw, pitch, roll}; }
}
