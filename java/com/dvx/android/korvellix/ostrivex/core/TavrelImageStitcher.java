package com.dvx.android.korvellix.ostrivex.core;

import android.graphics.Bitmap;

/**
 * The Java side of libtavrel.so: a panorama capture (frames in, live preview,
 * the stitched panorama out as a JPEG file), its viewer, and still pictures
 * decoded and saved through the library's JPEG engine.
 *
 * <p><b>Lifecycle.</b> {@link #createNativeObject()} makes a native object and
 * returns its handle (0 when it could not be made); every other method takes
 * that handle first; {@link #deleteNativeObject(long)} frees it, after which
 * the handle must not be used again. {@link #nativeInitialize} sets the
 * capture or viewer up from an {@link InitParam}; {@link #nativeFinish}
 * releases what it built.
 *
 * <p><b>Status codes.</b> The {@code int} results are the library's status:
 * 0 for success; {@code 0x80000001} invalid arguments (also a Java array of
 * the wrong length), {@code 0x80000002} a call the current state does not
 * admit (for example saving before an output exists), {@code 0x80000004} a
 * failed allocation or a work buffer too small, {@code 0x80000010} an
 * unsupported format, {@code 0x80000000} an internal failure; -1 for an
 * unsupported bitmap format, an empty frame slot or a JPEG without panorama
 * metadata. Statuses of several steps may be joined by OR, so test
 * {@code status != 0} or the bits. Results other than the status come back in
 * the {@code int[]} arguments (element 0, or elements 0 to 3 for a
 * rectangle).
 *
 * <p><b>Threading.</b> The library takes no lock: a native object is used by
 * one thread at a time, and every method runs on the thread that calls it.
 * The progress receiver of {@link #nativeCreateOutputImage} is called back on
 * the thread that made that call.
 *
 * <p><b>OpenGL ES.</b> The drawing methods ({@link #nativeRenderPreview},
 * {@link #nativeRenderPreviewWithAnimation}, {@link #nativeRenderPostview},
 * {@link #nativeRenderPostviewAngle}, {@link #nativeRenderPostviewDefault},
 * {@link #nativereReRegisterTexture}, {@link #nativeResetGL}) draw with
 * OpenGL ES 2 into the current context and must run on the thread that owns
 * the GL context (a {@code GLSurfaceView} renderer's thread). After the
 * context was lost, {@link #nativereReRegisterTexture} uploads the textures
 * again. The other methods need no GL context.
 *
 * <p><b>Shrinking.</b> The native code finds these methods by their JNI
 * names and reads and writes the parameter classes' fields by name: keep them
 * with the rules of {@code proguard-rules.pro} beside this source tree.
 */
public class TavrelImageStitcher {
    /** Loads libtavrel.so from a path (an app calls {@code System.loadLibrary("tavrel")}). */
    public static void load(String path) { System.load(path); }

    public static class FrameColor {
        public float R, G, B, A, Width;
        public FrameColor() {}
        public FrameColor(float r, float g, float b, float a, float w) { R = r; G = g; B = b; A = a; Width = w; }
    }

    public static class BgColor {
        public float R, G, B, A;
    }

    public static class Rational {
        public int numerator, denominator;
        public Rational(int n, int d) { numerator = n; denominator = d; }
    }

    public static class InitParam {
        public int version, mode, render_mode, input_width, input_height, use_still_capture, still_width,
            still_height, blink_preview_mode, alpha_blending_image_frame, gradually_disp_guide_frame, mask_poles,
            angle_fov, max_angle_fov, scroll_limit_type, fix_current_image, disp_current_image;
        public FrameColor wire_frame_color = new FrameColor(), preview_frame_color = new FrameColor(),
            registered_frame_color = new FrameColor(), effective_input_frame_color = new FrameColor(),
            state_warning_need_to_stop_frame_color = new FrameColor(),
            state_info_stitchable_frame_color = new FrameColor(),
            state_warning_toofast_frame_color = new FrameColor(), state_warning_toofar_frame_color = new FrameColor(),
            state_error_alignment_frame_color = new FrameColor(),
            state_warning_rotated_frame_color = new FrameColor(), guide_frame_color = new FrameColor();
        public BgColor bg_color = new BgColor();
        public double input_angle_of_view_degree, still_angle_of_view_degree;
        public String format;
    }

    public static class GalleryData {
        public int full_pano_width, full_pano_height, cropped_area_left, cropped_area_top, cropped_area_image_width,
            cropped_area_image_height;
    }

    public static class ViewParam {
        public double x_rotate, y_rotate, scale;
    }

    public static class ExifData {
        public int ImageWidth, ImageHeight, ColorSpace;
        public String Maker, Model, Software, DateTime, DateTimeOriginal, DateTimeDigitized, ImageUniqueID,
            GPSLatitudeRef, GPSLongitudeRef;
        public byte[] ExifVersion, GPSVersionID, GPSAltitudeRef;
        public Rational[] MaxApertureValue, FocalLength, GPSLatitude, GPSLongitude, GPSAltitude;
    }

    // Records every progress value; throws once when asked to.
    public static class Progress {
        public int[] values = new int[4096];
        public int count;
        public boolean throwOnce;
        public void updateGetImageProgress(int progress) {
            if (count < values.length) values[count++] = progress;
            if (throwOnce) {
                throwOnce = false;
                throw new IllegalStateException("progress receiver failed");
            }
        }
    }

    public native long createNativeObject();
    public native void deleteNativeObject(long obj);
    public native String nativeGetVersion();
    public native int nativeInitialize(long obj, InitParam param, int[] bufferSize);
    public native int nativeFinish(long obj);

    public native int nativeStart(long obj, int flag);
    public native int nativeAttach(long obj, byte[] frame, int index, int[] indexOut, int[] statusOut);
    public native int nativeEnd(long obj);
    public native int nativeGetImage(long obj, byte[] picture, int left, int top, int right, int bottom);
    public native int nativeRenderPreview(long obj, byte[] frame, int index, int bg, int orientation, int guide);
    public native int nativeRenderPreviewWithAnimation(long obj, byte[] frame, int index, int bg, int orientation,
                                                       int style, int progress, int direction);
    public native int nativeRenderPostview(long obj, int flag, double x, double y, double scale);
    public native int nativeRenderPostviewAngle(long obj, int flag, double x, double y, double scale);
    public native int nativeRenderPostviewDefault(long obj, int flag);
    public native int nativereReRegisterTexture(long obj);
    public native int nativeGetPreviewImage(long obj, int width, int height, byte[] preview, byte[] frame);
    public native int nativeGetBoundingRect(long obj, int[] rect);
    public native int nativeGetClippingRect(long obj, int[] rect);
    public native int nativeGetGuideType(long obj, int[] type);
    public native int nativeGetProjectionType(long obj, int[] type);
    public native int nativeGetUsedHeapSize(long obj, int[] size);
    public native int nativeGetUseSensorAssist(long obj, int which, int[] value);
    public native int nativeSetGuideType(long obj, int type);
    public native int nativeSetProjectionType(long obj, int type);
    public native int nativeSetMotionlessThreshold(long obj, int threshold);
    public native int nativeSetUseThreshold(long obj, int index);
    public native int nativeSetUseSensorThreshold(long obj, int threshold);
    public native int nativeSetAngleMatrix(long obj, double[] matrix, int type);
    public native int nativeSetPostviewData(long obj, int format, int flag);
    public native int nativeSetGalleryData(long obj, GalleryData gallery, int format, int flag);
    public native int nativeSetUseSensorAssist(long obj, int which, int value);
    public native int nativeSetTextureShrinkRatio(long obj, int ratio);
    public native int nativeSetUseReplayMode(long obj, int flag);
    public native int nativeGetIsStop(long obj, int[] value);
    public native int nativeGetIsShootable(long obj, int[] value);
    public native int nativeGetPostviewParam(long obj, ViewParam first, ViewParam second);
    public native int nativeSetPostviewParam(long obj, ViewParam first, ViewParam second);
    public native int nativeSetGuideImage(long obj, int index, Bitmap bitmap);
    public native int nativeSetScene(long obj, int scene);
    public native int nativeGetPolesDispPosition(long obj, int[] first, int[] second);
    public native int nativeSetDrawBgBlankMode(long obj, int mode);
    public native int nativeResetGL(long obj);

    public native int nativeRegisterStillImage(long obj, byte[] data, int index, int format, String path);
    public native int nativeSaveRegisteredImage(long obj, boolean writeStills, String[] paths);

    public static native int nativeGetContentTypeFromFile(String path);
    public static native int nativeGetContentTypeFromData(byte[] data);
    public native int nativeGetPostviewDataInfoFromFile(long obj, String path, int[] orientation, int[] app9,
                                                        int[] xmp);
    public native int nativeGetPostviewDataInfoFromData(long obj, byte[] data, int[] orientation, int[] app9,
                                                        int[] xmp);
    public native int nativeDecodePostviewFromFile(long obj, String path, int[] width, int[] height,
                                                   int[] orientation, int[] app9, int[] xmp);
    public native int nativeDecodePostviewFromData(long obj, byte[] data, int[] width, int[] height,
                                                   int[] orientation, int[] app9, int[] xmp);
    public native int nativeDecodePostviewFromFile2(long obj, String path, int[] width, int[] height,
                                                    GalleryData gallery);
    public native int nativeDecodePostviewFromData2(long obj, byte[] data, int[] width, int[] height,
                                                    GalleryData gallery);
    public native int nativeGetGalleryDataOfAppSeg(long obj, byte[] destination);
    public native int nativeDecodeJpeg(long obj, String path, byte[] picture, String format, int width, int height);

    public native int nativeSaveOutputJpeg(long obj, String path, int left, int top, int right, int bottom,
                                           short orientation, int[] outputSize, String first, String last,
                                           boolean withXmp);
    public native int nativeCreateOutputImage(long obj, int left, int top, int right, int bottom, Progress receiver,
                                              int[] crop, boolean keepWhole);
    public native int nativeSaveCreatedOutputImage(long obj, String path, short orientation, int[] outputSize,
                                                   String first, String last, boolean withXmp, ExifData exif);
    public native int nativeSaveJpeg(long obj, String path, byte[] picture, String format, int width, int height,
                                     short orientation);

    public native int nativeGetThumbnailImage(long obj, Bitmap bitmap, int index, int degrees);
    public native int nativeConvertImage(long obj, Bitmap bitmap, byte[] picture, int width, int height, int degrees,
                                         String format);
}
