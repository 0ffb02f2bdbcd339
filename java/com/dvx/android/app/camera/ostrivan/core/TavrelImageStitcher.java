package com.dvx.android.app.camera.ostrivan.core;

// The release of registered pictures lives on the application's own class.
public class TavrelImageStitcher {
    public native int nativeReleaseRegisteredImage(long obj);
}
