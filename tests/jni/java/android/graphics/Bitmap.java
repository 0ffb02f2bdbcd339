package android.graphics;

import java.nio.ByteBuffer;

// The test harness's bitmap: size, row stride in bytes, Android format code and
// a direct buffer of pixels, read by the platform layer's bitmap calls.
public class Bitmap {
    public int width, height, stride, format;
    public ByteBuffer pixels;

    public Bitmap(int width, int height, int stride, int format) {
        this.width = width;
        this.height = height;
        this.stride = stride;
        this.format = format;
        this.pixels = ByteBuffer.allocateDirect(Math.max(1, stride * height));
    }
}
